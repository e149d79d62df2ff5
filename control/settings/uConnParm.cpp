/*
 * Writes and reads connection records as three typed strings each, and replays a window's changes
 * on the list as freshly stored. MoveToFrontEdit and ListEdit describe those changes against Base,
 * a value copy of what the window read. ApplyConnEdit matches each Base entry to a stored record
 * of equal value, the n-th equal one to the n-th, then deletes, overwrites or moves the records it
 * found and appends changes it could not place, followed by the window's new records.
 */
#include "uConnParm.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "uTypedValues.h"

namespace {

// Orders records by value rather than address, so equal records share one map key.
struct TByValue {
    bool operator()(const TConnParm* a, const TConnParm* b) const {
        return std::tie(a->Name, a->Param, a->ConnType) < std::tie(b->Name, b->Param, b->ConnType);
    }
};

} // namespace

void TConnParm::SaveToStream(TMemoryStream& stream) const {
    // A record is three typed strings; the writer picks the short form (6)
    // up to 255 bytes and the long one (12) beyond.
    TValueWriter writer(stream);
    writer.WriteString(Name);
    writer.WriteString(Param);
    writer.WriteString(ConnType);
}

void TConnParm::LoadFromStream(TMemoryStream& stream) {
    // The reader sees only the bytes left, so no length it reads can reach
    // past them; the stream moves on only once the whole record has read.
    TValueReader reader(stream.rest());
    Name = reader.ReadString();
    Param = reader.ReadString();
    ConnType = reader.ReadString();
    // Advances by exactly the bytes the reader consumed; an exception thrown above skips this,
    // leaving the stream where it was.
    stream.setPosition(stream.position() + reader.position());
}

std::vector<uint8_t> SaveConnections(const TConnList& list) {
    TMemoryStream stream;
    for (const auto& conn : list)
        conn->SaveToStream(stream);
    const auto bytes = stream.bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TConnList LoadConnections(std::span<const uint8_t> bytes) {
    TConnList list;
    TMemoryStream stream(bytes);
    // Stops at the end of the bytes or at the first damaged record; an empty span gives an empty
    // list.
    while (stream.position() < stream.size()) {
        auto conn = std::make_unique<TConnParm>();
        try {
            conn->LoadFromStream(stream);
        } catch (const EReadError&) {
            // A damaged record ends the list; those before it stay.
            break;
        }
        list.push_back(std::move(conn));
    }
    return list;
}

std::vector<TConnParm> ConnValues(const TConnList& list) {
    std::vector<TConnParm> values;
    values.reserve(list.size());
    for (const auto& conn : list)
        values.push_back(*conn);
    return values;
}

TConnEdit MoveToFrontEdit(const TConnList& list, size_t index) {
    TConnEdit edit;
    edit.Base = ConnValues(list);
    edit.Now.assign(edit.Base.begin(), edit.Base.end());
    // An index past the end leaves ToFront empty, so nothing is moved.
    if (index < edit.Base.size()) edit.ToFront = index;
    return edit;
}

TConnEdit ListEdit(std::vector<TConnParm> base, const TConnList& edited,
                   const std::vector<int>& origins) {
    TConnEdit edit;
    edit.Base = std::move(base);
    edit.Now.resize(edit.Base.size());
    for (size_t i = 0; i < edited.size(); ++i) {
        const int origin = i < origins.size() ? origins[i] : -1;
        // A second row copied from the same place goes to Added: origins {2, 2, -1} over a base of
        // three fill Now[2] from edited[0] and add edited[1] and edited[2], leaving Now[0] and
        // Now[1] empty, which means deleted.
        if (origin >= 0 && size_t(origin) < edit.Now.size() && !edit.Now[size_t(origin)])
            edit.Now[size_t(origin)] = *edited[i];
        else
            edit.Added.push_back(*edited[i]);
    }
    return edit;
}

void ApplyConnEdit(const TConnEdit& edit, TConnList& stored) {
    // The stored record each of Base stands for, found before anything changes.
    std::map<const TConnParm*, std::deque<TConnParm*>, TByValue> equal;
    // Each value's queue holds its stored records in list order: stored A, B, A with Base A, A
    // gives found[0] the first A and found[1] the second.
    for (const auto& conn : stored)
        equal[conn.get()].push_back(conn.get());
    const size_t count = std::min(edit.Base.size(), edit.Now.size());
    std::vector<TConnParm*> found(count, nullptr);
    for (size_t b = 0; b < count; ++b) {
        const auto it = equal.find(&edit.Base[b]);
        if (it == equal.end() || it->second.empty()) continue;
        found[b] = it->second.front();
        it->second.pop_front();
    }

    std::set<const TConnParm*> deleted;
    std::vector<TConnParm> appended;
    for (size_t b = 0; b < count; ++b) {
        if (!edit.Now[b]) {
            if (found[b]) deleted.insert(found[b]);
        } else if (*edit.Now[b] != edit.Base[b]) {
            if (found[b])
                *found[b] = *edit.Now[b];
            else
                appended.push_back(*edit.Now[b]);
        }
    }
    // Resolved through found before erasing; a Base record no longer stored yields null and no
    // move.
    const TConnParm* front = edit.ToFront && *edit.ToFront < count ? found[*edit.ToFront] : nullptr;

    std::erase_if(stored, [&](const auto& conn) { return deleted.count(conn.get()) > 0; });
    const auto moved = std::find_if(stored.begin(), stored.end(),
                                    [&](const auto& conn) { return conn.get() == front; });
    // Rotating the one-element range [moved, moved+1) brings it to the front and keeps the others
    // in order.
    if (front && moved != stored.end()) std::rotate(stored.begin(), moved, std::next(moved));
    // Changes that found no stored record come before the window's own new records.
    appended.insert(appended.end(), edit.Added.begin(), edit.Added.end());
    for (TConnParm& conn : appended)
        stored.push_back(std::make_unique<TConnParm>(std::move(conn)));
}
