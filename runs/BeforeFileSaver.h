#pragma once
// The originals of the photos read ahead, saved in the before folder by a worker of its own, in
// row order, while the run's thread handles the rows before them. The run still takes each
// row's outcome before it touches the row, so an original is on disk before its photo is
// replaced, and a save that failed is reported at its own row as if it had been made there.
// Each row is known by its place in the page; the rows are saved in their order, so a name two
// rows would take goes to the first of them, as when the run saves them itself.
//
// A run that ends before it reaches a row whose original was saved ahead (an error ends the
// page) leaves no trace of it: the files this saver wrote for rows never taken are removed
// again. They are copies made moments ago of photos still stored, so nothing is lost by it.

#include <QByteArray>
#include <QString>
#include <deque>
#include <map>
#include <optional>

#include "core/Worker.h"
#include "photos/PhotoFiles.h"

namespace patrimonio {

class BeforeFileSaver {
public:
    BeforeFileSaver();
    // Forgets every row not taken (as forgetUntaken does) and ends the worker.
    ~BeforeFileSaver();
    BeforeFileSaver(const BeforeFileSaver&) = delete;
    BeforeFileSaver& operator=(const BeforeFileSaver&) = delete;

    // Queues the original of row `row`, `stored`, to be saved under `path` (saveBeforeFile)
    // once the rows queued before it are. The bytes are shared, not copied.
    void queue(int row, const QString& path, const QByteArray& stored);

    // True when row `row` was queued under `path` and not yet taken.
    bool holds(int row, const QString& path) const;

    // True once row `row`'s save is over; true for a row not queued.
    bool saved(int row) const;
    // Waits until row `row`'s save is over.
    void waitFor(int row) const;

    // Row `row`'s outcome, waiting for it; nothing for a row not queued. It is spent.
    std::optional<BeforeFileSave> take(int row);

    // Drops row `row` without taking it, removing the file this saver wrote for it.
    void drop(int row);

    // Drops the rows not taken: those not started are never saved, those saved are removed
    // when this saver wrote their file (an original already on disk stays).
    void forgetUntaken();

    // Rows queued and not taken.
    int held() const;

private:
    struct Job {
        QString path;
        QByteArray stored;  // shared with the row read ahead: no copy is held
        bool done = false;
        BeforeFileSave saved;
    };
    struct State {
        std::deque<int> order;  // rows waiting, in the order queued
        std::map<int, Job> jobs;
        std::optional<int> running;  // the row being saved
        bool closing = false;
    };

    void work();
    // Removes the file a finished job wrote.
    static void undo(const Job& job);

    Monitor<State> state_;
    Worker worker_;  // last: it runs on the rest
};

}  // namespace patrimonio
