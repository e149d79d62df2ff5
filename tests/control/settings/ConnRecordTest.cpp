// Connection records: the stored bytes, reading them back from a value that
// may be damaged, and a window's edit of the list done on the list as stored.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PLError.h"
#include "uConnParm.h"

// How a failed check shows a record.
static void PrintTo(const TConnParm& conn, std::ostream* out) {
    *out << '{' << conn.Name << ", " << conn.Param << ", " << conn.ConnType << '}';
}

namespace {

using Bytes = std::vector<uint8_t>;

// Serialises a single record through SaveToStream and copies the stream's bytes out.
Bytes Record(const TConnParm& conn) {
    TMemoryStream stream;
    conn.SaveToStream(stream);
    return Bytes(stream.bytes().begin(), stream.bytes().end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Name, Param and ConnType are written in that order. Each is marker 0x06, a one-byte length, then
// the characters; for example, "host1;PORT=992" has 14 characters, giving 0x0E.
TEST(ConnRecord, WritesTheStoredBytesExactly) {
    const TConnParm conn{"Main", "host1;PORT=992", "TN3270"};
    const Bytes expected = {0x06, 0x04, 'M',  'a',  'i', 'n', 0x06, 0x0E, 'h', 'o',
                            's',  't',  '1',  ';',  'P', 'O', 'R',  'T',  '=', '9',
                            '9',  '2',  0x06, 0x06, 'T', 'N', '3',  '2',  '7', '0'};
    EXPECT_EQ(Record(conn), expected);
}

// Cases sit at the switch point. Up to 255 characters use 0x06 with one length byte. From 256,
// 0x0C is followed by four length bytes, low byte first: 300 is 0x012C, giving 2C 01 00 00.
TEST(ConnRecord, PicksTheShortOrLongStringFormByLength) {
    struct Case {
        size_t length;
        Bytes head; // the Param value's leading bytes
    };
    const Case cases[] = {
        {0, {0x06, 0x00}},
        {255, {0x06, 0xFF}},
        {256, {0x0C, 0x00, 0x01, 0x00, 0x00}},
        {300, {0x0C, 0x2C, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const TConnParm conn{"", std::string(c.length, 'x'), ""};
        const Bytes bytes = Record(conn);
        // The size is 2 bytes for the empty Name, plus the head, plus the characters, plus 2 bytes
        // for the empty ConnType.
        ASSERT_EQ(bytes.size(), 2 + c.head.size() + c.length + 2) << c.length;
        EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 2 + c.head.size()), c.head) << c.length;
        TMemoryStream in(bytes);
        TConnParm back;
        back.LoadFromStream(in);
        EXPECT_EQ(back.Param, conn.Param) << c.length;
        // Ending exactly at the last byte shows that the load consumes the whole record and no
        // more.
        EXPECT_EQ(in.position(), bytes.size()) << c.length;
    }
}

// A 70000-character Param needs the long form with a length above 16 bits. An all-empty record is
// also kept as a record.
TEST(ConnRecord, ListRoundTripKeepsOrderAndEndsAtTheLastByte) {
    TConnList list;
    list.push_back(std::make_unique<TConnParm>(TConnParm{"Main", "host1;PORT=992", "TN3270"}));
    list.push_back(
        std::make_unique<TConnParm>(TConnParm{"Long", std::string(70000, 'p'), "TN5250"}));
    list.push_back(std::make_unique<TConnParm>(TConnParm{"", "", ""}));
    const Bytes bytes = SaveConnections(list);
    const TConnList back = LoadConnections(bytes);
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i]->Name, list[i]->Name);
        EXPECT_EQ(back[i]->Param, list[i]->Param);
        EXPECT_EQ(back[i]->ConnType, list[i]->ConnType);
    }
    // An empty list saves to no bytes, and no bytes load as an empty list.
    EXPECT_TRUE(SaveConnections({}).empty());
    EXPECT_TRUE(LoadConnections({}).empty());
}

// A record that does not read whole: its leading bytes, each after one good
// record, must end the list there and keep the good one.
TEST(ConnRecord, DamagedRecordEndsTheListKeepingTheRecordsBefore) {
    const Bytes good = Record(TConnParm{"Main", "host1", "TN3270"});
    struct Case {
        const char* what;
        Bytes tail;
    };
    // Each tail is placed after one good record. The cases cover an unknown marker, a wrong value
    // type, a length past the end, a record missing its third value, and long lengths at or near
    // 2^31 and 2^32. The load must stop after the good record instead of throwing or reading past
    // the data.
    const Case cases[] = {
        {"unknown value type", {0x07, 0x01, 'a'}},
        {"integer instead of a string", {0x02, 0x05, 0x06, 0x00, 0x06, 0x00}},
        {"short length past the end", {0x06, 0x05, 'a', 'b'}},
        {"record ends after two values", {0x06, 0x00, 0x06, 0x00}},
        {"long length past the end", {0x0C, 0x10, 0x00, 0x00, 0x00, 'a'}},
        {"long length cut short", {0x0C, 0x10, 0x00}},
        {"long length of 2^31", {0x0C, 0x00, 0x00, 0x00, 0x80, 'a'}},
        {"long length of 2^32-1", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"long length just below 2^31", {0x0C, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
    };
    for (const Case& c : cases) {
        const TConnList list = LoadConnections(Concat({good, c.tail}));
        ASSERT_EQ(list.size(), 1u) << c.what;
        EXPECT_EQ(list[0]->Name, "Main") << c.what;
        EXPECT_EQ(list[0]->ConnType, "TN3270") << c.what;
    }
}

// The first string "A" reads fine, but the long length that follows has no data. The load throws
// and moves the stream back to where it started.
TEST(ConnRecord, FailedLoadRaisesAndLeavesTheStreamWhereItWas) {
    const Bytes bytes = {0x06, 0x01, 'A', 0x0C, 0x00, 0x00, 0x00, 0x80};
    TMemoryStream in(bytes);
    TConnParm conn;
    EXPECT_THROW(conn.LoadFromStream(in), EReadError);
    EXPECT_EQ(in.position(), 0u);

    TMemoryStream past(bytes);
    // A position beyond the data is refused with the same EReadError.
    past.setPosition(100);
    EXPECT_THROW(conn.LoadFromStream(past), EReadError);
}

// --- a window's edit done on the list as another writer left it ---

TConnParm Rec(const std::string& name, const std::string& param = "") {
    // When no Param is given, it becomes the name plus ".example", so records of different names
    // also differ in Param.
    return {name, param.empty() ? name + ".example" : param, "TN5250"};
}

TConnList ListOf(const std::vector<TConnParm>& records) {
    TConnList list;
    for (const TConnParm& r : records)
        list.push_back(std::make_unique<TConnParm>(r));
    return list;
}

// Each edit is worked out against base (what the window read) and replayed on stored (what another
// writer left). The cases show these rules. Records the other writer added stay. A rename of a
// record that the other writer removed or changed is appended at the end. A delete or move of a
// record the other writer changed or removed is skipped.
TEST(ConnEdit, DoneOnTheListAsStoredKeepsWhatTheOtherWriterDid) {
    // The window read A, B, C; what it did is done on what is stored now.
    const std::vector<TConnParm> base = {Rec("A"), Rec("B"), Rec("C")};
    const TConnParm d = Rec("D"), b2 = Rec("B2", "b.example"), bOther = Rec("B", "other");
    struct Case {
        const char* what;
        std::vector<TConnParm> stored;
        std::vector<TConnParm> edited; // the window's list after its edit
        std::vector<int> origins;      // or, for a move to the front:
        int toFront;
        std::vector<TConnParm> expected;
    };
    const Case cases[] = {
        {"nothing changed",
         {d, Rec("A"), Rec("B"), Rec("C")},
         base,
         {0, 1, 2},
         -1,
         {d, Rec("A"), Rec("B"), Rec("C")}},
        {"renamed while another was added",
         {d, Rec("A"), Rec("B"), Rec("C")},
         {Rec("A"), b2, Rec("C")},
         {0, 1, 2},
         -1,
         {d, Rec("A"), b2, Rec("C")}},
        {"deleted while another was added",
         {d, Rec("A"), Rec("B"), Rec("C")},
         {Rec("A"), Rec("C")},
         {0, 2},
         -1,
         {d, Rec("A"), Rec("C")}},
        {"added while another was added",
         {d, Rec("A"), Rec("B"), Rec("C")},
         {Rec("A"), Rec("B"), Rec("C"), Rec("E")},
         {0, 1, 2, -1},
         -1,
         {d, Rec("A"), Rec("B"), Rec("C"), Rec("E")}},
        {"moved first while another was added",
         {d, Rec("A"), Rec("B"), Rec("C")},
         {},
         {},
         2,
         {Rec("C"), d, Rec("A"), Rec("B")}},
        {"moved first after the other deleted it",
         {Rec("A"), Rec("B")},
         {},
         {},
         2,
         {Rec("A"), Rec("B")}},
        {"moved first after the other changed it",
         {Rec("A"), Rec("B"), Rec("C", "new")},
         {},
         {},
         2,
         {Rec("A"), Rec("B"), Rec("C", "new")}},
        {"renamed after the other deleted it",
         {Rec("A"), Rec("C")},
         {Rec("A"), b2, Rec("C")},
         {0, 1, 2},
         -1,
         {Rec("A"), Rec("C"), b2}},
        {"renamed after the other changed it",
         {Rec("A"), bOther, Rec("C")},
         {Rec("A"), b2, Rec("C")},
         {0, 1, 2},
         -1,
         {Rec("A"), bOther, Rec("C"), b2}},
        {"deleted after the other changed it",
         {Rec("A"), bOther, Rec("C")},
         {Rec("A"), Rec("C")},
         {0, 2},
         -1,
         {Rec("A"), bOther, Rec("C")}},
        {"origins missing or out of range count as added",
         {Rec("A"), Rec("B"), Rec("C")},
         {Rec("A"), Rec("E"), Rec("F")},
         {0, 7},
         -1,
         {Rec("A"), Rec("E"), Rec("F")}},
    };
    for (const Case& c : cases) {
        TConnList stored = ListOf(c.stored);
        // A non-negative toFront selects the move-to-front edit; otherwise the edit comes from the
        // window's edited list and origins.
        const TConnEdit edit = c.toFront >= 0 ? MoveToFrontEdit(ListOf(base), size_t(c.toFront))
                                              : ListEdit(base, ListOf(c.edited), c.origins);
        ApplyConnEdit(edit, stored);
        EXPECT_EQ(ConnValues(stored), c.expected) << c.what;
    }
}

// x and x2 share a name but differ in Param, so they are separate records. Deleting x2 from the
// window's list removes x2 from the stored list even though the stored list has D in front.
TEST(ConnEdit, OfRecordsOfOneNameOrEqualTheOneTheWindowMeantIsChanged) {
    // Two of one name are two connections; of equal ones, the n-th the
    // window had stands for the n-th stored.
    const TConnParm x = Rec("X"), x2 = Rec("X", "second.example"), a = Rec("A"), d = Rec("D");
    TConnList stored = ListOf({d, x, a, x2});
    ApplyConnEdit(ListEdit({x, a, x2}, ListOf({x, a}), {0, 1}), stored);
    EXPECT_EQ(ConnValues(stored), (std::vector<TConnParm>{d, x, a}));

    stored = ListOf({d, x, a, x});
    // The window moved its second x to the front, so the second equal x in the stored list is the
    // one moved.
    ApplyConnEdit(MoveToFrontEdit(ListOf({x, a, x}), 2), stored);
    EXPECT_EQ(ConnValues(stored), (std::vector<TConnParm>{x, d, x, a}));
    stored = ListOf({d, x, a, x});
    // Deleting the window's second x removes the stored second x, leaving the first x in place.
    ApplyConnEdit(ListEdit({x, a, x}, ListOf({x, a}), {0, 1}), stored);
    EXPECT_EQ(ConnValues(stored), (std::vector<TConnParm>{d, x, a}));
}

} // namespace
