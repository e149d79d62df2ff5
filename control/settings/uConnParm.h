// The connection types and the stored connections, and the byte format of a
// stored connection: three typed strings, Name, Param, ConnType.
// User-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "uMemoryStream.h"

// One connection type: the engine module that serves it.
struct TConnType {
    std::string Name;   // "Virtual", "TN3270", "TN5250", "HTTP", ...
    std::string Module; // path or file name of the engine module
    int32_t Index = 0;  // position in the form's type list when added
};

// One stored connection.
struct TConnParm {
    std::string Name;     // as the user typed it
    std::string Param;    // the connection string handed to the module's Connect
    std::string ConnType; // a TConnType Name, or "HTTP"

    // One record at the stream's position; the stream stands after it.
    void SaveToStream(TMemoryStream& stream) const;
    // One record from the stream's position; the stream stands after it. A
    // record that does not read whole raises EReadError and the stream
    // stays where it was.
    void LoadFromStream(TMemoryStream& stream);

    friend bool operator==(const TConnParm&, const TConnParm&) = default;
};

using TConnList = std::vector<std::unique_ptr<TConnParm>>;

// A run of records (the registry value "Connections"), and back. Reading
// keeps the records read whole before a bad one and stops there.
std::vector<uint8_t> SaveConnections(const TConnList& list);
TConnList LoadConnections(std::span<const uint8_t> bytes);

// What a window made of the connections as it read them (Base), done again
// on the list as it is stored when the window saves, so that what another
// writer stored meanwhile stays and what the window's user did is not lost.
// A record of Base stands for the stored record equal to it in name,
// parameters and type, the n-th of equal records for the n-th.
struct TConnEdit {
    std::vector<TConnParm> Base;
    // For each record of Base: what it became; none when deleted.
    std::vector<std::optional<TConnParm>> Now;
    // New records, stored last in this order.
    std::vector<TConnParm> Added;
    // The record of Base moved to the front.
    std::optional<size_t> ToFront;
};

std::vector<TConnParm> ConnValues(const TConnList& list);
// list[index] moved to the front.
TConnEdit MoveToFrontEdit(const TConnList& list, size_t index);
// The edit that made `edited` of `base`: origins[i] is the place in base of
// the record that edited[i] was copied from, or -1 for one added. A record
// without a place in base, or of a place given before, counts as added.
TConnEdit ListEdit(std::vector<TConnParm> base, const TConnList& edited,
                   const std::vector<int>& origins);

// Does the edit on stored. A record of Base that is still stored is deleted,
// changed in its place or moved to the front as the window did. One that
// another writer deleted or changed meanwhile keeps that writer's change:
// it is neither brought back nor moved, and a change the window made to it
// is added at the end, as the window's new records are.
void ApplyConnEdit(const TConnEdit& edit, TConnList& stored);
