/*
 * Keeps the connections dialog's working copy: Load copies each non-null record of the caller's
 * list into rows_ and records its old index in origins_, so the two vectors always hold one entry
 * per row. current_ points into rows_ and selected_ is a row index; Select, Modify, Add and Delete
 * keep both in step with rows_. Accept then moves the rows, the chosen current record and the
 * origins out to the caller and leaves the model empty, so Load must run again before reuse.
 */
#include "uConnList.h"

#include <algorithm>
#include <utility>

// Null entries are dropped as well as the one named "HTTP".
std::vector<const TConnType*> OfferedTypes(const std::vector<const TConnType*>& types) {
    std::vector<const TConnType*> offered;
    for (const TConnType* t : types)
        if (t && t->Name != "HTTP") offered.push_back(t);
    return offered;
}

void TConnListModel::Load(const TConnParm* current, const TConnList& connections) {
    rows_.clear();
    origins_.clear();
    current_ = nullptr;
    selected_ = -1;
    for (size_t i = 0; i < connections.size(); ++i) {
        const auto& conn = connections[i];
        if (!conn) continue;
        rows_.push_back(std::make_unique<TConnParm>(*conn));
        origins_.push_back(int(i));
        // Matched by address against the caller's record, so a current that is not in the list
        // leaves the model with no current and no selection.
        if (conn.get() == current) {
            current_ = rows_.back().get();
            selected_ = int(rows_.size() - 1);
        }
    }
}

// Linear search by address; -1 when current_ is null or no longer among the rows.
int TConnListModel::CurrentRow() const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == current_) return int(i);
    return -1;
}

void TConnListModel::Select(int row) {
    if (row < 0 || size_t(row) >= rows_.size()) {
        selected_ = -1;
        return;
    }
    selected_ = row;
    current_ = rows_[size_t(row)].get();
}

bool TConnListModel::Modify() {
    if (selected_ < 0 || size_t(selected_) >= rows_.size()) return false;
    TConnParm& conn = *rows_[size_t(selected_)];
    // Editing makes the record current even when the edit is cancelled.
    current_ = &conn;
    return edit_(conn);
}

bool TConnListModel::Add() {
    auto conn = std::make_unique<TConnParm>();
    if (!edit_(*conn)) return false; // a cancelled Add leaves no record and keeps the current one
    current_ = conn.get();
    rows_.push_back(std::move(conn));
    origins_.push_back(-1);
    selected_ = int(rows_.size() - 1);
    return true;
}

bool TConnListModel::Delete() {
    if (selected_ < 0 || size_t(selected_) >= rows_.size()) return false;
    if (dialogs_.MessageBox(kDeleteConnection, TMsgKind::Confirmation, TMsgButtons::YesNo) ==
        TMsgAnswer::No)
        return false;
    // Clearing current_ here keeps it from dangling once the row's object is destroyed.
    if (rows_[size_t(selected_)].get() == current_) current_ = nullptr;
    rows_.erase(rows_.begin() + selected_);
    origins_.erase(origins_.begin() + selected_);
    selected_ = -1;
    return true;
}

TConnListResult TConnListModel::Accept(TConnList& connections) {
    // The current record must be one that is handed over: fall back to the
    // first row when it was deleted.
    TConnParm* current = CurrentRow() >= 0 ? current_ : nullptr;
    if (!current && !rows_.empty()) current = rows_.front().get();
    // Moving the vector moves the unique_ptrs, not the records, so current still points at a live
    // record now owned by the caller.
    connections = std::move(rows_);
    rows_.clear();
    current_ = nullptr;
    selected_ = -1;
    // std::exchange hands over the origins and empties origins_ in one step, matching the emptied
    // rows_.
    return {true, current, std::exchange(origins_, {})};
}
