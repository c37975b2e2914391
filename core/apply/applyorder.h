#pragma once

#include "gather/namerules.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>

// The order in which renames run so that chains succeed and swaps and cycles pass through a
// temporary name.
namespace zorvane {

// One rename of a run: a listed file and the path it is to take.
struct Move {
    QByteArray source;
    QByteArray target;
};

// One step of an ordered run: move `move` to its target, or into its temporary name (the first
// step of a cycle), or on from there to its target (the last).
struct OrderedStep {
    enum Kind { Direct, IntoTemporary, FromTemporary };
    int move;
    Kind kind;
};

// Tells how a folder compares names.
using CaseRuleOf = std::function<CaseRule(const QByteArray &folder)>;

// Paths as their file systems compare them: the folder by identity (device and inode), so that two
// spellings of one folder (a link on the way, "./", a doubled '/') give one key, and the name folded
// by the folder's rule (foldedName). Each folder is looked at once.
class PathKeys
{
public:
    explicit PathKeys(CaseRuleOf caseRuleOf);
    QByteArray key(const QByteArray &path);

private:
    struct Folder {
        QByteArray identity;
        CaseRule rule;
    };
    Folder folderKey(const QByteArray &folder) const;

    CaseRuleOf m_caseRuleOf;
    QHash<QByteArray, Folder> m_folders;
};

// Orders the moves so that each one finds its target freed by the moves before it: a move whose
// target is another move's source comes after that move, and in a cycle one file steps aside to a
// temporary name first. Moves with one target keep their list order, so the first takes it.
QList<OrderedStep> orderMoves(const QList<Move> &moves, const CaseRuleOf &caseRuleOf);

} // namespace zorvane
