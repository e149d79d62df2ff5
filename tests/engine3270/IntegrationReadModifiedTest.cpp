// The user's input as the host receives it: input fields and an attention
// key handed to SendToScreen come out as one Read Modified record, compared
// byte for byte.
#include <gtest/gtest.h>

#include "support/ScreenIo.h"
#include "support/SimSession.h"
#include "support/Stream3270.h"

using namespace std::chrono_literals;
using namespace s3270;
using screenio::TInput;

namespace {

TEngine3270Module& E() {
    return Engine3270();
}

// Input fields at row 3 (user), row 4 (hidden), row 5 (marked modified by
// the host) and row 6 (holding text), each 8 long from column 11.
constexpr int kUser = Cell(3, 11), kHidden = Cell(4, 11), kPreset = Cell(5, 11),
              kFilled = Cell(6, 11);

// Each input field opens with its attribute at column 10 and is closed by a skip attribute at
// column 19, so its data cells are columns 11 to 18. Row 5's attribute already carries the
// modified flag, so PRESET goes out with every Enter. Ic leaves the cursor on the user field's
// first cell.
Bytes LogonRecord() {
    return TWriteRecord(kEraseWrite, 0xC3)
        .Sba(1, 1)
        .Sf(kAttrProtected)
        .Text("SIGN ON")
        .Sba(3, 10)
        .Sf(kAttrInput)
        .Sba(3, 19)
        .Sf(kAttrSkip)
        .Sba(4, 10)
        .Sf(kAttrInputHidden)
        .Sba(4, 19)
        .Sf(kAttrSkip)
        .Sba(5, 10)
        .Sf(kAttrInputModified)
        .Text("PRESET")
        .Sba(5, 19)
        .Sf(kAttrSkip)
        .Sba(6, 10)
        .Sf(kAttrInput)
        .Text("ABCDEFGH")
        .Sba(6, 19)
        .Sf(kAttrSkip)
        .Sba(3, 11)
        .Ic();
}

// The expected entry for one field in a Read Modified record is the byte 0x11, then the address of
// the field's first data cell, then its text as Host encodes it. An empty text gives just the
// order and the address.
Bytes Field(int cell, const std::string& text) {
    return Cat({{0x11}, Address(cell), Host(text)});
}

// Built once because the host-marked row 5 field ends most of the expected records below.
const Bytes kPresetField = Field(kPreset, "PRESET");

class ReadModified3270 : public testing::Test {
protected:
    // ASSERT here stops the test before any case runs when the session could not be opened or
    // negotiated.
    void SetUp() override {
        ASSERT_GT(s_.handle, 0) << E().LastErrMsg();
        ASSERT_TRUE(s_.Negotiate());
    }
    // Puts a screen up afresh and waits until the engine shows it.
    void Show(const Bytes& record) {
        // Counting from the current total keeps reports left over from earlier screens from
        // satisfying the wait, which needs two more reports before it returns.
        const int before = s_.events.Count(PL_SCREEN_CHANGED);
        s_.conn->SendRecord(record);
        ASSERT_TRUE(s_.events.WaitFor(PL_SCREEN_CHANGED, before + 2));
    }
    // The record the host receives for one SendToScreen.
    Bytes Press(const char* aid, int cursor, const std::vector<TInput>& fields = {}) {
        // EXPECT rather than ASSERT lets a failed send or read return an empty record. The
        // caller's comparison then fails, and its loop goes on to the next case.
        EXPECT_EQ(screenio::Send(s_.handle, aid, cursor, fields), 0) << aid;
        Bytes record;
        EXPECT_TRUE(s_.conn->ReadRecord(record)) << "nothing sent for " << aid;
        return record;
    }
    TSimSession s_;
};

TEST_F(ReadModified3270, TypedFieldsGoOutInScreenOrderWithCursorAndAddresses) {
    const struct {
        const char* what;
        // A zero-based buffer address, as Address encodes it; 1919 is the last cell.
        int cursor;
        // Positions here are one more than addresses: kUser + 1 names the field whose entry is
        // Field(kUser, ...), and length 8 matches the logon fields.
        std::vector<TInput> fields;
        // The AID byte 0x7D, two cursor address bytes, then each modified field in ascending
        // screen order, whatever the order of the input list.
        Bytes expected;
    } cases[] = {
        {"no input: the cursor and the field the host marked",
         kUser,
         {},
         Cat({{0x7D}, Address(kUser), kPresetField})},
        {"typed user",
         kUser + 5,
         {{kUser + 1, 8, "ALICE"}},
         Cat({{0x7D}, Address(kUser + 5), Field(kUser, "ALICE"), kPresetField})},
        {"two fields listed backwards go out in screen order",
         kHidden + 6,
         {{kHidden + 1, 8, "SECRET"}, {kUser + 1, 8, "BOB"}},
         Cat({{0x7D},
              Address(kHidden + 6),
              Field(kUser, "BOB"),
              Field(kHidden, "SECRET"),
              kPresetField})},
        {"leading blanks are not sent",
         kUser,
         {{kUser + 1, 8, "  AB"}},
         Cat({{0x7D}, Address(kUser), Field(kUser, "AB"), kPresetField})},
        {"a blank between characters is sent",
         kUser,
         {{kUser + 1, 8, "A B"}},
         Cat({{0x7D}, Address(kUser), Field(kUser, "A B"), kPresetField})},
        {"a field without the modified flag is ignored",
         kUser,
         {{kUser + 1, 8, "ALICE", false}},
         Cat({{0x7D}, Address(kUser), kPresetField})},
        {"a field sent back unchanged stays unmodified",
         kUser,
         {{kFilled + 1, 8, "ABCDEFGH"}},
         Cat({{0x7D}, Address(kUser), kPresetField})},
        {"a shortened field loses its old tail",
         kUser,
         {{kFilled + 1, 8, "XY"}},
         Cat({{0x7D}, Address(kUser), kPresetField, Field(kFilled, "XY")})},
        {"a cleared field goes out empty",
         kUser,
         {{kFilled + 1, 8, ""}},
         Cat({{0x7D}, Address(kUser), kPresetField, Field(kFilled, "")})},
        {"cursor on the first cell", 0, {}, Cat({{0x7D}, Address(0), kPresetField})},
        {"cursor on the last cell", 1919, {}, Cat({{0x7D}, Address(1919), kPresetField})},
    };
    // The screen is written afresh for every case so that input typed in one case cannot stay
    // modified into the next. For example, after ABCDEFGH in row 6 is replaced by XY, only XY goes
    // out, after the row 5 entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Show(LogonRecord());
        EXPECT_EQ(Press("@E", c.cursor, c.fields), c.expected);
    }
}

TEST_F(ReadModified3270, AttentionKeysGiveTheirAidAndShortReadsCarryOnlyIt) {
    // Some names share a code: @9 and @) both give 0xF9, @a and @* give 0x7A, and @A@Q and @A@R
    // give 0x60.
    const struct {
        const char* aid;
        uint8_t code;
        bool shortRead;
    } keys[] = {
        {"@E", 0x7D, false},   {"@1", 0xF1, false},   {"@9", 0xF9, false},   {"@a", 0x7A, false},
        {"@c", 0x7C, false},   {"@d", 0xC1, false},   {"@l", 0xC9, false},   {"@m", 0x4A, false},
        {"@o", 0x4C, false},   {"@+", 0xF4, false},   {"@)", 0xF9, false},   {"@*", 0x7A, false},
        {"@A@H", 0xF0, false}, {"@A@Q", 0x60, false}, {"@A@R", 0x60, false}, {"@x", 0x6C, true},
        {"@y", 0x6E, true},    {"@z", 0x6B, true},    {"@C", 0x6D, true},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.aid);
        Show(LogonRecord());
        // Every key is pressed with TYPED in the user field, so a full read must carry it and a
        // short read must not.
        const Bytes got = Press(k.aid, kUser + 1, {{kUser + 1, 8, "TYPED"}});
        // A short read is the AID byte alone: no cursor address and none of the modified fields,
        // the host-marked PRESET included.
        if (k.shortRead)
            EXPECT_EQ(got, Bytes{k.code});
        else
            EXPECT_EQ(got,
                      Cat({{k.code}, Address(kUser + 1), Field(kUser, "TYPED"), kPresetField}));
    }
}

TEST_F(ReadModified3270, UnknownKeysAreRefusedWithTheirTextAndSendNothing) {
    Show(LogonRecord());
    // Only bytes captured after this point are examined, so the logon screen's own traffic does
    // not count.
    const size_t before = s_.conn->Captured().size();
    // The list mixes unknown names, an empty string, a lone @ and names without the @ prefix.
    for (const char* aid : {"@u", "@v", "@", "", "E", "ENTER", "@#", "@B"}) {
        SCOPED_TRACE(std::string("key \"") + aid + "\"");
        EXPECT_EQ(screenio::Send(s_.handle, aid, kUser, {{kUser + 1, 8, "X"}}), -1);
        EXPECT_STREQ(E().LastErrMsg(), "Invalid aid key");
    }
    EXPECT_EQ(Press("@E", kUser), Cat({{0x7D}, Address(kUser), Field(kUser, "X"), kPresetField}))
        << "the fields of a refused key are already in the display";
    // A record of a refused key would have gone out before Enter's.
    const Bytes sent = s_.conn->Captured();
    // SplitTelnetUnits divides the captured bytes into telnet units; only Enter's record may
    // follow the refused calls.
    EXPECT_EQ(hostsim::SplitTelnetUnits(Bytes(sent.begin() + static_cast<long>(before), sent.end()))
                  .size(),
              1u)
        << "a refused key sent a record";
}

TEST_F(ReadModified3270, ScreensWithoutFieldsOrWithAWrappingFieldAreReadWhole) {
    Show(TWriteRecord(kEraseWrite, 0xC3).Text("HELLO"));
    // With no field attribute on the screen, the cursor address is followed by the characters with
    // no 0x11 order, and the empty cells after HELLO are not in the expected record.
    EXPECT_EQ(Press("@E", 5), Cat({{0x7D}, Address(5), Host("HELLO")}))
        << "an unformatted screen sends its characters";

    Show(TWriteRecord(kEraseWrite, 0xC3).SbaAt(1919).Sf(kAttrInput));
    // The field's first data cell is address 0, which the input names as position 1.
    EXPECT_EQ(Press("@E", 4, {{1, 79, "WRAP"}}), Cat({{0x7D}, Address(4), Field(0, "WRAP")}))
        << "a field whose attribute is in the last cell starts at address 0";

    // The field runs from the screen's last row on at its start; the list
    // gives its piece at address 0 first.
    Show(TWriteRecord(kEraseWrite, 0xC3).SbaAt(1914).Sf(kAttrInput));
    // With the attribute at 1914, the data cells 1915 to 1919 are positions 1916 to 1920 and
    // address 0 onward is position 1. ABCDE fills the end and "  Z" the start, so the single entry
    // at 1915 reads ABCDE, two blanks, then Z. The blanks are kept because text precedes them
    // within the field.
    EXPECT_EQ(Press("@E", 4, {{1, 80, "  Z"}, {1916, 5, "ABCDE"}}),
              Cat({{0x7D}, Address(4), Field(1915, "ABCDE  Z")}))
        << "blanks typed on at the screen's start after the text typed at its end";
}

TEST_F(ReadModified3270, ClearEmptiesTheScreenAsItSendsItsShortRead) {
    Show(LogonRecord());
    // Taken after Show, so any increase comes from the CLEAR itself.
    const int changes = s_.events.Count(PL_SCREEN_CHANGED);
    EXPECT_EQ(Press("@C", kUser + 1, {{kUser + 1, 8, "TYPED"}}), Bytes{0x6D});
    EXPECT_GT(s_.events.Count(PL_SCREEN_CHANGED), changes) << "the cleared screen is reported";
    const auto cleared = screenio::Fetch(s_.handle);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->CurPos, 0);
    ASSERT_EQ(cleared->Fields.size(), 24u) << screenio::Describe(*cleared);
    for (const auto& f : cleared->Fields)
        EXPECT_TRUE(f->Data.empty() && f->GetAttr().Has(attUnProtected)) << f->Pos;
    // Neither TYPED nor the host-marked PRESET survives the clear, so the record is only the AID
    // byte and the cursor address.
    EXPECT_EQ(Press("@E", 0), Cat({{0x7D}, Address(0)}))
        << "Enter after CLEAR sends none of the cleared fields";
}

// Empty cells (NULs) before, between and after text, in fields the host
// marked modified or not, on a field that runs over a row and one that wraps
// from the end of the screen to its start.
Bytes NulsRecord() {
    // Row 8's field starts at column 76 and runs into row 9 up to the skip attribute at column 12.
    // The field whose attribute is at 1914 wraps to the screen's start and ends at the protected
    // attribute at address 10. Row 7's field alone lacks the modified flag.
    return TWriteRecord(kEraseWrite, 0xC3)
        .Sba(3, 10)
        .Sf(kAttrInputModified)
        .Text("A")
        .Sba(3, 15)
        .Text("B")
        .Sba(3, 19)
        .Sf(kAttrSkip)
        .Sba(4, 10)
        .Sf(kAttrInputModified)
        .Sba(4, 14)
        .Text("AB")
        .Sba(4, 19)
        .Sf(kAttrSkip)
        .Sba(5, 10)
        .Sf(kAttrInputModified)
        .Sba(5, 19)
        .Sf(kAttrSkip)
        .Sba(6, 10)
        .Sf(kAttrInputModified)
        .Text("A")
        .Sba(6, 13)
        .Text(" ")
        .Sba(6, 15)
        .Text("B")
        .Sba(6, 19)
        .Sf(kAttrSkip)
        .Sba(7, 10)
        .Sf(kAttrInput)
        .Text("A")
        .Sba(7, 15)
        .Text("B")
        .Sba(7, 19)
        .Sf(kAttrSkip)
        .Sba(8, 75)
        .Sf(kAttrInputModified)
        .Text("AB")
        .Sba(9, 3)
        .Text("CD")
        .Sba(9, 8)
        .Text("E")
        .Sba(9, 12)
        .Sf(kAttrSkip)
        .SbaAt(1914)
        .Sf(kAttrInputModified)
        .Text("X")
        .SbaAt(1918)
        .Text("Y")
        .SbaAt(2)
        .Text("Z")
        .SbaAt(10)
        .Sf(kAttrProtected)
        .Sba(3, 11)
        .Ic();
}

TEST_F(ReadModified3270, ScreenSentBackAsItCameGivesTheHostsOwnReadModified) {
    const struct {
        const char* what;
        Bytes screen;
    } cases[] = {
        {"fields without empty cells", LogonRecord()},
        {"fields with empty cells", NulsRecord()},
        {"no fields", TWriteRecord(kEraseWrite, 0xC3).Text("HELLO").SbaAt(8).Text("WORLD")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.screen);
        // The engine answers this host command with its own Read Modified, which the next read
        // takes.
        Show({0xF6}); // the host's Read Modified
        Bytes own;
        ASSERT_TRUE(s_.conn->ReadRecord(own));
        ASSERT_GE(own.size(), 3u);
        EXPECT_EQ(own[0], 0x60) << "no AID after a keyboard restore";
        // With Enter's 0x7D in place of the missing AID, own becomes the record expected from
        // SendToScreen with @E.
        own[0] = 0x7D;

        auto list = screenio::Fetch(s_.handle);
        ASSERT_TRUE(list);
        // The list's cursor is raised by one before it goes back; the record must then carry the
        // same cursor address as the host's own read.
        list->CurPos = static_cast<int16_t>(list->CurPos + 1);
        TMemoryStream back;
        list->SaveToStream(back);
        ASSERT_EQ(E().SendToScreen(s_.handle, "@E", back.data(), static_cast<int32_t>(back.size())),
                  0);
        Bytes record;
        ASSERT_TRUE(s_.conn->ReadRecord(record));
        // Equality shows that a fetched list, sent back unchanged, gives byte for byte what the
        // engine sends when the host asks, including for NULs and unformatted screens.
        EXPECT_EQ(record, own) << screenio::Describe(*list);
    }
}

TEST_F(ReadModified3270, SendingLocksTheKeyboardOnTheCallersThread) {
    Show(LogonRecord());
    const size_t before = s_.events.Entries().size();
    Press("@E", kUser);
    // The reader may still report the end of the screen's record (keyboard
    // unlocked) after Show returned; the lock of the send is the first
    // keyboard-locked report that follows.
    const auto entries = s_.events.Entries();
    size_t locked = before;
    while (locked < entries.size() && entries[locked].event != PL_KBD_LOCKED)
        ++locked;
    ASSERT_LT(locked, entries.size()) << "no keyboard-locked report for the send";
    // The lock must be reported from the thread that called SendToScreen, not from the reader's.
    EXPECT_EQ(entries[locked].thread, std::this_thread::get_id());
}

TEST_F(ReadModified3270, InputOutsideTheScreenNeverReachesPastIt) {
    // A cursor off the screen is taken as address 0; for fields that lie off
    // it, refusing the call or dropping the excess are both sound.
    const struct {
        const char* what;
        int cursor;
        std::vector<TInput> fields;
        bool cursorHome;
    } cases[] = {
        {"cursor before the screen", -2, {}, true},
        {"cursor past the screen", 5000, {}, true},
        {"field at position 0", kUser, {{0, 8, "ZERO"}}, false},
        {"field before the screen", kUser, {{-40, 8, "NEG"}}, false},
        {"field past the screen", kUser, {{3000, 8, "FAR"}}, false},
        {"field running past the end", kUser, {{1915, 300, std::string(300, 'L')}}, false},
        {"field of negative length", kUser, {{kUser + 1, -5, "X"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Show(LogonRecord());
        const int32_t result = screenio::Send(s_.handle, "@E", c.cursor, c.fields);
        // Either result passes; only 0 promises a record to read.
        EXPECT_TRUE(result == 0 || result == -1) << result;
        Bytes record;
        if (result == 0) {
            ASSERT_TRUE(s_.conn->ReadRecord(record));
            ASSERT_GE(record.size(), 3u);
            // Bytes 1 and 2 hold the cursor address; cases with an off-screen cursor expect
            // address 0, the others kUser.
            const Bytes cursor(record.begin() + 1, record.begin() + 3);
            EXPECT_EQ(cursor, Address(c.cursorHome ? 0 : c.cursor));
        }
        // The session goes on answering.
        record = Press("@E", kUser);
        ASSERT_GE(record.size(), 3u);
        EXPECT_EQ(Bytes(record.begin(), record.begin() + 3), Cat({{0x7D}, Address(kUser)}));
    }
    // The field list can still be fetched after all the out-of-range input.
    EXPECT_TRUE(screenio::Fetch(s_.handle));
}

} // namespace
