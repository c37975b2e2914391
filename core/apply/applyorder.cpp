/*
 * Orders a run of renames so that each target is free when its move runs. PathKeys makes
 * file-system keys for paths, and orderMoves uses them to link each move to the move whose source
 * is its target. cyclesOf finds the loops among these links; each loop runs first, through a
 * temporary name. The other moves then follow, sorted by their distance from a free target.
 */
#include "applyorder.h"

#include <QHash>

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace zorvane {

namespace {

enum Mark : char { Unseen, OnPath, Placed };

// next[i]: the move whose source is move i's target, or -1. Finds the cycles among them.
std::vector<std::vector<int>> cyclesOf(const std::vector<int> &next)
{
    std::vector<std::vector<int>> cycles;
    std::vector<char> mark(next.size(), Unseen);
    for (size_t start = 0; start < next.size(); ++start) {
        std::vector<int> path;
        int node = int(start);
        // Each node has at most one next, so a walk from each start ends at -1, at a finished
        // node, or back on its own path. That path's tail is then a cycle: next {1,2,0,-1} gives
        // [0,1,2].
        while (node >= 0 && mark[size_t(node)] == Unseen) {
            mark[size_t(node)] = OnPath;
            path.push_back(node);
            node = next[size_t(node)];
        }
        if (node >= 0 && mark[size_t(node)] == OnPath)
            cycles.emplace_back(std::find(path.begin(), path.end(), node), path.end());
        for (int visited : path)
            mark[size_t(visited)] = Placed;
    }
    return cycles;
}

} // namespace

PathKeys::PathKeys(CaseRuleOf caseRuleOf)
    : m_caseRuleOf(std::move(caseRuleOf))
{
}

QByteArray PathKeys::key(const QByteArray &path)
{
    // A path with no '/' has an empty folder, which folderKey stats as ".".
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    auto known = m_folders.constFind(folder);
    if (known == m_folders.cend())
        known = m_folders.insert(folder, folderKey(folder));
    return known->identity + foldedName(path.mid(slash + 1), known->rule);
}

PathKeys::Folder PathKeys::folderKey(const QByteArray &folder) const
{
    const CaseRule rule = m_caseRuleOf ? m_caseRuleOf(folder) : CaseRule::Exact;
    struct stat st;
    // When stat fails, the folder's spelling serves as its identity.
    if (::stat(folder.isEmpty() ? "." : folder.constData(), &st) != 0)
        return {folder, rule};
    return {QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + '/', rule};
}

QList<OrderedStep> orderMoves(const QList<Move> &moves, const CaseRuleOf &caseRuleOf)
{
    PathKeys keys(caseRuleOf);
    const size_t count = size_t(moves.size());
    QHash<QByteArray, int> bySource;
    bySource.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        bySource.insert(keys.key(moves[qsizetype(i)].source), int(i)); // the later of two rows of one file is never next
    std::vector<int> next(count, -1);
    for (size_t i = 0; i < count; ++i) {
        const int blocker = bySource.value(keys.key(moves[qsizetype(i)].target), -1);
        next[i] = blocker == int(i) ? -1 : blocker; // a change of case only blocks nobody
    }

    QList<OrderedStep> steps;
    steps.reserve(qsizetype(count) + 8);
    std::vector<int> depth(count, -1);
    for (const std::vector<int> &cycle : cyclesOf(next)) {
        steps.append({cycle.front(), OrderedStep::IntoTemporary});
        // For cycle [a,b,c]: a steps aside, freeing c's target; then c moves, then b, and a
        // finally takes b's freed source.
        for (auto it = cycle.rbegin(); it + 1 != cycle.rend(); ++it)
            steps.append({*it, OrderedStep::Direct});
        steps.append({cycle.front(), OrderedStep::FromTemporary});
        for (int member : cycle)
            depth[size_t(member)] = 0;
    }
    // The rest hang from a free target or from a cycle, which is done by now: a move runs after
    // the move its target waits for.
    std::vector<int> order;
    for (size_t i = 0; i < count; ++i) {
        if (depth[i] >= 0)
            continue;
        std::vector<int> chain;
        int node = int(i);
        while (node >= 0 && depth[size_t(node)] < 0) {
            chain.push_back(node);
            node = next[size_t(node)];
        }
        // A chain ends at a free target (0) or at a placed move, and depths count up from there. A
        // move with a free target gets depth 1 and the move waiting on it gets 2; a chain leading
        // into a cycle starts at 1.
        int below = node >= 0 ? depth[size_t(node)] : 0;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            depth[size_t(*it)] = ++below;
        order.insert(order.end(), chain.begin(), chain.end());
    }
    // Depth first, then list index: blockers run first, and equals keep their list order.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return std::pair(depth[size_t(a)], a) < std::pair(depth[size_t(b)], b);
    });
    for (int move : order)
        steps.append({move, OrderedStep::Direct});
    return steps;
}

} // namespace zorvane
