/*
 * Shows a folder tree that is read lazily and grows one level at a time. An invisible node, m_top,
 * stands for the invalid index and holds a single child, the top folder, whose name is its whole
 * path; every deeper node holds only its own name. Each index carries a Node pointer in its
 * internal pointer, and each node keeps its own row, so index, parent and indexOf never search.
 * fetchMore reads a node's sub-folders once, appends them and marks the node listed. indexForPath
 * walks a path downward and calls fetchMore at each step.
 */
#include "foldertreemodel.h"

#include "folders.h"
#include "folderscan.h"
#include "list/displayname.h"

namespace zorvane {

struct FolderTreeModel::Node {
    QByteArray name; // the whole path, ending with '/', for the top folder
    Node *parent = nullptr;
    int row = 0;
    bool listed = false;
    std::vector<std::unique_ptr<Node>> children;

    // Builds the path by climbing toward the top folder. With top "/home/" and child "ann", the
    // child gives "/home/" + "ann" + "/" = "/home/ann/"; m_top gives an empty path.
    QByteArray path() const
    {
        if (!parent)
            return {};
        if (!parent->parent)
            return name;
        return parent->path() + name + '/';
    }
};

FolderTreeModel::FolderTreeModel(const QByteArray &topFolder, QObject *parent)
    : QAbstractItemModel(parent)
    , m_top(std::make_unique<Node>())
{
    auto root = std::make_unique<Node>();
    root->name = AddSlash(topFolder);
    root->parent = m_top.get();
    m_top->children.push_back(std::move(root));
    // m_top is marked listed, so canFetchMore on the invalid index is false, while the top folder
    // itself starts unlisted with no children.
    m_top->listed = true;
}

FolderTreeModel::~FolderTreeModel() = default;

FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_top.get();
}

QModelIndex FolderTreeModel::indexOf(Node *node) const
{
    // m_top maps back to the invalid index, the reverse of nodeOf, so the top folder's parent
    // comes out invalid and it shows as a top-level item.
    return node == m_top.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    // Only column 0 exists; a row outside the parent's children gives an invalid index instead of
    // reading past the vector.
    if (column != 0 || row < 0 || size_t(row) >= node->children.size())
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column-0 items have children, as Qt's tree views expect.
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return gbkReading(node->name).value_or(displayText(node->name));
    case Qt::ToolTipRole:
        if (gbkReading(node->name))
            return exactName(node->name) + u'\n' + gbkReadingNote();
        return {};
    case PathRole:
        return node->path();
    default:
        return {};
    }
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    // Until a folder is read, it may have sub-folders: the view offers to expand it.
    return !node->listed || !node->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    return !nodeOf(parent)->listed;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    Node *node = nodeOf(parent);
    if (node->listed)
        return;
    // The node is marked before it is read, so it is read at most once even when it holds no
    // sub-folders.
    node->listed = true;
    const QList<QByteArray> names = listSubFolders(node->path());
    if (names.isEmpty()) {
        // The expander goes away: the folder turned out to have none.
        emit dataChanged(parent, parent);
        return;
    }
    // A node that is not yet listed has no children, so the new rows always run from 0 to n-1.
    beginInsertRows(parent, 0, int(names.size()) - 1);
    for (const QByteArray &name : names) {
        auto child = std::make_unique<Node>();
        child->name = name;
        child->parent = node;
        // Each row equals the child's position in the vector, which indexOf and index rely on.
        child->row = int(node->children.size());
        node->children.push_back(std::move(child));
    }
    endInsertRows();
}

QByteArray FolderTreeModel::pathOf(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->path() : QByteArray();
}

QModelIndex FolderTreeModel::indexForPath(const QByteArray &path)
{
    Node *node = m_top->children.front().get();
    // A slash is added before the prefix test, so "/home" matches top "/home/" and gives the top
    // item.
    if (!AddSlash(path).startsWith(node->name))
        return {};
    // Empty pieces come from doubled or trailing slashes and are skipped. With top "/home/", the
    // path "/home/ann//docs/" gives "ann", "", "docs" and "" as pieces.
    for (const QByteArray &name : path.mid(node->name.size()).split('/')) {
        if (name.isEmpty())
            continue;
        // This does nothing once the node is listed. Otherwise it inserts rows through the usual
        // signals, so attached views stay in step.
        fetchMore(indexOf(node));
        Node *next = nullptr;
        for (const auto &child : node->children) {
            if (child->name == name) {
                next = child.get();
                break;
            }
        }
        // A name that is not among the children ends the walk at the deepest folder found.
        if (!next)
            break;
        node = next;
    }
    return indexOf(node);
}

} // namespace zorvane
