#pragma once

#include <QByteArray>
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

// Tells whether names that differ in letter case only are one name in a folder.
using CaseFolding = std::function<bool(const QByteArray &folder)>;

// Orders the moves so that each one finds its target freed by the moves before it: a move whose
// target is another move's source comes after that move, and in a cycle one file steps aside to a
// temporary name first. Moves with one target keep their list order, so the first takes it.
QList<OrderedStep> orderMoves(const QList<Move> &moves, const CaseFolding &foldsCase);

} // namespace zorvane
