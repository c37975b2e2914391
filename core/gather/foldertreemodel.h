#pragma once

#include <QAbstractItemModel>
#include <QByteArray>

#include <memory>
#include <vector>

namespace zorvane {

// The folders under a top folder (the whole file system under "/") as a tree with the top folder as
// its one top item, read lazily: a
// folder's sub-folders are listed the first time it is expanded. Names are the bytes readdir gives
// (names that are not UTF-8 included), shown through the common name display; hidden folders are
// left out and each level is sorted with letter case ignored.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The folder's full path as bytes, ending with '/'.
    static constexpr int PathRole = Qt::UserRole + 1;

    explicit FolderTreeModel(const QByteArray &topFolder = "/", QObject *parent = nullptr);
    ~FolderTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The folder's path, ending with '/'; empty for an invalid index.
    QByteArray pathOf(const QModelIndex &index) const;

    // The item of a folder path, reading the folders on the way down as needed. A path that leads
    // through a folder the tree does not hold (missing, hidden, unreadable) gives the deepest item
    // that was found, the top folder at least; a path outside the top folder gives an invalid index.
    QModelIndex indexForPath(const QByteArray &path);

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;

    std::unique_ptr<Node> m_top; // holds the one item of the top folder
};

} // namespace zorvane
