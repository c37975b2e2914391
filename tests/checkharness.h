#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Random scenarios for the check: small folders of files with names that collide in every way
// (letter case, non-ASCII letters, swaps, cycles, chains, duplicates, hard links, dangling links),
// each checked and then run on the same files, so that every row the check foresaw wrongly shows.
namespace zorvane::test {

struct HarnessResult {
    int scenarios = 0;
    int rows = 0;
    int mispredictions = 0;
    QByteArrayList examples; // the first few, each a whole scenario with the check's and the run's words
};

// Runs count scenarios from seed in folders made under root (which is left empty again), in every
// mode: plain and ordered renames, copies into another folder and into the list's own.
HarnessResult runCheckHarness(const QByteArray &root, int count, quint32 seed);

} // namespace zorvane::test
