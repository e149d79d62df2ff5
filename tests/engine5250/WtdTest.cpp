// WRITE TO DISPLAY and WRITE ERROR CODE: orders, data bytes, fields, and the
// addresses a host may get wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "Stream5250Rig.h"

using namespace rig5250;
using ::testing::ElementsAre;

namespace {

// Builds the four-byte WRITE TO DISPLAY header: escape 0x04, command 0x11, then the two control
// characters. The tests pass 0x80 or 0xA0 as the first to null fields, and 0x08 as the second to
// unlock the keyboard.
Bytes Wtd(uint8_t cc1 = 0x00, uint8_t cc2 = 0x00) {
    return {0x04, 0x11, cc1, cc2};
}

// Returns the stream's noted extent as top-left then bottom-right, zero-based, so ElementsAre
// reads minRow, minCol, maxRow, maxCol.
std::vector<int> Bounds(const TPLTn5250stream& s) {
    return {s.MinRow, s.MinCol, s.MaxRow, s.MaxCol};
}

TEST(WriteToDisplay, LettersAfterSetBufferAddressLandThereAndBoundTheirRow) {
    TStreamRig rig;
    // SBA row 5, column 10 is cell (5-1)*80 + (10-1) = 329; 0xC1 and 0xC2 are the host's A and B.
    rig.Run({0x04, 0x11, 0x00, 0x08, 0x11, 0x05, 0x0A, 0xC1, 0xC2});
    auto& d = rig.display();
    EXPECT_EQ(d.Chars[329], 'A');
    EXPECT_EQ(d.Chars[330], 'B');
    EXPECT_EQ(rig.stream.StatusText, "") << "CC2 0x08 unlocks the keyboard";
    // The SBA notes cell 329 (column 9). A, written to 329, notes 328 (column 8), and B, written
    // to 330, notes 329, giving row 4, columns 8 to 9.
    EXPECT_THAT(Bounds(rig.stream), ElementsAre(4, 8, 4, 9));
    EXPECT_THAT((std::vector<int>{d.WinTop(), d.WinLeft(), d.WinBottom(), d.WinRight()}),
                ElementsAre(0, 0, 0, 0))
        << "one row is no window";
    // The display's column markers stay zero; the markers checked elsewhere in this file are the
    // stream's.
    EXPECT_TRUE(std::all_of(d.ColumnMarkers.begin(), d.ColumnMarkers.end(),
                            [](uint8_t m) { return m == 0; }));
}

TEST(WriteToDisplay, AttributeByteDrawsItsCellAndColoursTheTextAfterIt) {
    TStreamRig rig;
    // With no SBA, attribute 0x22 takes cell 0, A cell 1, the bytes 0x00 and 0x1F cells 2 and 3,
    // and B cell 4.
    rig.Run(Cat({Wtd(), {0x22}, rig.Host("A"), {0x00, 0x1F}, rig.Host("B")}));
    auto& d = rig.display();
    // An attribute cell holds 0x01 as its character, and both Attrs and Extra carry 0x22 onto the
    // text after it.
    EXPECT_EQ(d.Chars[0], 0x01);
    EXPECT_EQ(d.Attrs[0], 0x22);
    EXPECT_EQ(d.Extra[0], 0x22);
    EXPECT_EQ(d.Chars[1], 'A');
    EXPECT_EQ(d.Attrs[1], 0x22);
    EXPECT_EQ(d.Extra[1], 0x22);
    EXPECT_EQ(d.Chars[4], 'B') << "0x00 and 0x1F are characters and take a cell each";
}

TEST(WriteToDisplay, UnknownOrderByteIsLoggedAndTheRestOfTheRecordIsItsOwn) {
    for (uint8_t order : {0x05, 0xFF}) {
        TLogCapture log;
        TStreamRig rig;
        // Its length is unknown: nothing after it is written or run.
        rig.Run(Cat({Wtd(), rig.Host("A"), {order, 0x05}, rig.Host("B"), Wtd(), rig.Host("C")}));
        EXPECT_EQ(rig.Text(0, 3), "A..") << int(order);
        EXPECT_TRUE(log.Logged(Format("1 0001 : ERROR:-> Orden desconocida: 0x%.2X procesando "
                                      "TPLTn5250stream.writeToDisplay",
                                      order)));
        // Exactly one message, so the skipped tail, second header included, is not read again as
        // further orders.
        EXPECT_EQ(log32fake::MessagesWith("Orden desconocida"), 1) << int(order);
    }
}

// Each case's params are exactly the bytes its order must take: taking too few writes the leftover
// 0x40 blanks as data ahead of A, taking too many swallows A.
TEST(WriteToDisplay, NotImplementedOrdersConsumeTheirParameters) {
    struct Case {
        const char* what;
        uint8_t order;
        Bytes params; // all blanks if written as data
    };
    for (const Case& c : {
             // For erase to address, 0x04 is followed by three bytes and 0x00 by none. Transparent
             // data's two-byte length 3 counts only the bytes after it, while the structured
             // field's length 5 includes its own two bytes.
             Case{"erase to address", 0x03, {0x40, 0x40, 0x04, 0x40, 0x40, 0x40}},
             Case{"erase to address, length 0", 0x03, {0x40, 0x40, 0x00}},
             Case{"transparent data", 0x10, {0x00, 0x03, 0x40, 0x40, 0x40}},
             Case{"write extended attribute", 0x12, {0x40, 0x40}},
             Case{"write structured field", 0x15, {0x00, 0x05, 0x40, 0x40, 0x40}},
         }) {
        TLogCapture log;
        TStreamRig rig;
        rig.Run(Cat({Wtd(), {c.order}, c.params, rig.Host("A")}));
        EXPECT_EQ(rig.Text(0, 3), "A..") << c.what;
        EXPECT_TRUE(log.Logged(Format("1 0001 : ERROR:-> Orden 0x%.2X no implementada", c.order)))
            << c.what;
    }
}

TEST(WriteToDisplay, ControlCharacterOneNullsModifiedOrAllFields) {
    TStreamRig rig;
    // Each SBA puts an attribute in column 1 of its row, so HELLO fills cells 81 to 85 and WORLD
    // fills cells 161 to 165.
    rig.Run(Cat({Wtd(),
                 {0x11, 2, 1, 0x1D, 0x24, 0x00, 0x05},
                 rig.Host("HELLO"),
                 {0x11, 3, 1, 0x1D, 0x24, 0x00, 0x05},
                 rig.Host("WORLD")}));
    // Puts text in the first field so that it counts as modified, which is what CC1 0x80 selects;
    // the second field stays unmodified.
    rig.display().PutFieldData(81, "HI");
    rig.Run(Wtd(0x80));
    EXPECT_EQ(rig.Text(81, 5), ".....");
    EXPECT_EQ(rig.Text(161, 5), "WORLD") << "an unmodified field keeps its text";
    // 0xA0 nulls every field, modified or not.
    rig.Run(Wtd(0xA0));
    EXPECT_EQ(rig.Text(161, 5), ".....");
}

TEST(WriteToDisplay, WritingPastTheLastCellWrapsToTheFirst) {
    TStreamRig rig;
    // Row 24, column 80 is the last cell, 1919, so B wraps to cell 0.
    rig.Run(Cat({Wtd(), {0x11, 24, 80}, rig.Host("AB")}));
    auto& d = rig.display();
    EXPECT_EQ(d.Chars[1919], 'A');
    EXPECT_EQ(d.Chars[0], 'B');
    // The character buffer extends past the 1920 screen cells; the wrap must not write into the
    // extra ones.
    EXPECT_EQ(d.Chars[1920], 0) << "nothing beyond the screen";
}

TEST(WriteToDisplay, TextNotesTheCellBeforeEachOfItsBytes) {
    struct Case {
        uint8_t row, col;
        size_t length;
    };
    // Within a row, across one row end, across several, up to the screen end
    // and round to its start.
    for (Case c : {Case{5, 10, 3},
                   {1, 1, 1},
                   {1, 1, 4},
                   {3, 75, 10},
                   {3, 79, 3},
                   {6, 40, 200},
                   {24, 70, 11},
                   {24, 78, 6}}) {
        TStreamRig rig;
        rig.Run(Cat({Wtd(), {0x11, c.row, c.col}, rig.Host(std::string(c.length, 'x'))}));
        // Expected: the SBA's cell, and for each byte the cell before the
        // one it is written to (cell 0 for the byte written to cell 0).
        int minRow = c.row - 1, maxRow = c.row - 1, minCol = c.col - 1, maxCol = c.col - 1;
        // One flag per screen column, compared whole against the stream's ColumnMarkers.
        std::array<uint8_t, 80> markers{};
        markers[c.col - 1u] = 1;
        int at = (c.row - 1) * 80 + c.col - 1;
        for (size_t i = 0; i < c.length; ++i) {
            // A byte written to cell 0 notes cell 0, not 1919, so wrapping off the screen end adds
            // no column 79 mark.
            const int noted = at > 0 ? at - 1 : 0;
            minRow = std::min(minRow, noted / 80);
            maxRow = std::max(maxRow, noted / 80);
            minCol = std::min(minCol, noted % 80);
            maxCol = std::max(maxCol, noted % 80);
            markers[static_cast<size_t>(noted % 80)] = 1;
            at = (at + 1) % 1920;
        }
        EXPECT_THAT(Bounds(rig.stream), ElementsAre(minRow, minCol, maxRow, maxCol))
            << int(c.row) << "," << int(c.col) << " +" << c.length;
        EXPECT_EQ(rig.stream.ColumnMarkers, markers)
            << int(c.row) << "," << int(c.col) << " +" << c.length;
    }
}

// --- Addresses ---

TEST(Addresses, AddressOutsideTheScreenIsRefusedAndTheCurrentAddressStays) {
    struct Address {
        uint8_t row, col;
    };
    // Valid rows are 1 to 24 and valid columns 1 to 80; each address breaks at least one of these
    // ranges.
    for (Address a : {Address{0, 5}, {5, 0}, {0, 0}, {25, 1}, {5, 81}, {24, 81}, {0xFF, 0xFF}}) {
        for (uint8_t order : {0x11, 0x13, 0x14}) {
            TStreamRig rig;
            // Insert cursor to row 2, column 1 sets both the current address and the cursor to
            // cell 80. A landing there and the cursor staying at 80 show the bad address changed
            // neither.
            rig.Run(Cat({Wtd(), {0x13, 2, 1, order, a.row, a.col}, rig.Host("A")}));
            EXPECT_EQ(rig.display().Chars[80], 'A')
                << "order " << int(order) << " row " << int(a.row) << " col " << int(a.col);
            EXPECT_EQ(rig.display().Cursor(), 80)
                << "order " << int(order) << " row " << int(a.row) << " col " << int(a.col);
            // MaxRow stays at the insert cursor's row, 1 zero-based.
            EXPECT_EQ(rig.stream.MaxRow, 1) << "a refused address is not noted";
        }
    }
}

// --- Repeat to address ---

TEST(RepeatToAddress, RowFFFillsToTheScreenEndWithNullsAndTakesOneByte) {
    TStreamRig rig;
    // Fills cells 1870 to 1919 with X first, so the nulls the fill writes can be seen.
    rig.Run(Cat({Wtd(), {0x11, 24, 31}, rig.Host(std::string(50, 'X'))}));
    // With row 0xFF the order takes only that byte, with no column and no repeat character, and
    // writes nulls from cell 1870 to the screen end.
    rig.Run(Cat({Wtd(), {0x11, 24, 31, 0x02, 0xFF}, rig.Host("A")}));
    EXPECT_EQ(rig.Text(1870, 50), std::string(50, '.'));
    EXPECT_EQ(rig.display().Chars[0], 'A') << "the byte after 0xFF is data, at the wrapped address";
    EXPECT_EQ(rig.display().Chars[1920], 0);
}

TEST(RepeatToAddress, FillToTheLastCellWrapsTheCurrentAddressToTheFirst) {
    TStreamRig rig;
    // SBA 24,71 is cell 1910 and target 24,80 is cell 1919; the repeat character Z fills 1910 to
    // 1919 inclusive, ten cells.
    rig.Run(Cat({Wtd(), {0x11, 24, 71, 0x02, 24, 80}, rig.Host("Z"), rig.Host("A")}));
    EXPECT_EQ(rig.Text(1910, 10), "ZZZZZZZZZZ");
    EXPECT_EQ(rig.display().Chars[0], 'A');
    EXPECT_EQ(rig.display().Chars[1920], 0) << "nothing beyond the screen";
    // A at cell 0 notes row 0, column 0, and the fill reaches column 79 of row 23, so the bounds
    // cover the whole screen.
    EXPECT_THAT(Bounds(rig.stream), ElementsAre(0, 0, 23, 79));
}

TEST(RepeatToAddress, TargetJustBeforeTheCurrentAddressFillsTheScreenExactlyOnce) {
    TStreamRig rig;
    // From cell 1 to target cell 0, the fill runs 1 to 1919 and wraps to 0, 1920 cells. A then
    // goes to the cell after the target and overwrites the Z in cell 1, leaving 1919.
    rig.Run(Cat({Wtd(), {0x11, 1, 2, 0x02, 1, 1}, rig.Host("Z"), rig.Host("A")}));
    auto& d = rig.display();
    EXPECT_EQ(std::count(d.Chars.begin(), d.Chars.begin() + 1920, 'Z'), 1919);
    EXPECT_EQ(d.Chars[1], 'A') << "the address after the fill is the cell after the target";
    EXPECT_EQ(std::count(d.Chars.begin() + 1920, d.Chars.end(), 'Z'), 0);
}

TEST(RepeatToAddress, TargetOutsideTheScreenIsRefusedWholly) {
    for (Bytes target : {Bytes{0, 5}, Bytes{25, 1}, Bytes{3, 0}, Bytes{3, 81}}) {
        TStreamRig rig;
        rig.Run(Cat({Wtd(), {0x11, 2, 1, 0x02}, target, rig.Host("Z"), rig.Host("A")}));
        // A at cell 80 shows that both target bytes and the repeat character were taken without
        // writing; had Z been left as data, it would sit at 80.
        EXPECT_EQ(rig.display().Chars[80], 'A') << int(target[0]) << "," << int(target[1]);
        auto& d = rig.display();
        EXPECT_EQ(std::count(d.Chars.begin(), d.Chars.end(), 'Z'), 0);
    }
}

// --- Start of header ---

TEST(StartOfHeader, ErrorRowComesFromHeaderByteFourWhenOnTheScreen) {
    struct Case {
        const char* what;
        Bytes soh; // from the length byte on
        int errorRow;
    };
    for (const Case& c : {
             // The error row is the fourth byte after the length byte; 0, 25 and 0xFF fall back to
             // the last row, 24.
             Case{"row 5", {0x07, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}, 5},
             Case{"row 1", {0x04, 0x00, 0x00, 0x00, 0x01}, 1},
             Case{"row 0 means the last", {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 24},
             Case{"row 25", {0x07, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00}, 24},
             Case{"row FF", {0x07, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, 24},
             Case{"short header", {0x03, 0x00, 0x00, 0x05}, 24},
             Case{"long header", {0x09, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00}, 7},
             Case{"header past the record", {0xFF, 0x00, 0x00, 0x00, 0x0A}, 10},
         }) {
        TStreamRig rig;
        // Sets the error row to 3 first, so a result of 24 is set by the header and is not a
        // leftover value.
        rig.Run(Cat({Wtd(), {0x01, 0x07, 0, 0, 0, 3, 0, 0, 0}}));
        ASSERT_EQ(rig.stream.ErrorRow, 3);
        rig.Run(Cat({Wtd(), {0x01}, c.soh}));
        // A length of 3 stops before the row byte, giving 24. A length of 9 still reads it, and a
        // length of 0xFF, which runs past the record, still reads the 10 that is present.
        EXPECT_EQ(rig.stream.ErrorRow, c.errorRow) << c.what;
    }
}

// --- Start of field ---

TEST(StartOfField, FormatAndControlWordsAttributeAndLengthAreRead) {
    struct Case {
        const char* what;
        Bytes sf; // after the order byte
        uint8_t ffw1, ffw2, fcw1, fcw2, attr;
        uint16_t length;
    };
    // Read in order: an optional format word (0x40 or 0x44 here), an optional control word (0x81
    // 0x00 in the third case), the attribute, and a two-byte length; 0x012C is 300.
    for (const Case& c : {
             Case{"format word, length 300",
                  {0x40, 0x00, 0x24, 0x01, 0x2C},
                  0x40,
                  0,
                  0,
                  0,
                  0x24,
                  300},
             Case{"no format word", {0x24, 0x00, 0x0A}, 0, 0, 0, 0, 0x24, 10},
             Case{"format and control word",
                  {0x44, 0x07, 0x81, 0x00, 0x27, 0x00, 0x05},
                  0x44,
                  0x07,
                  0x81,
                  0x00,
                  0x27,
                  5},
         }) {
        TStreamRig rig;
        // The attribute lands in cell 329, so the field proper starts at cell 330, recorded as row
        // 5, column 11.
        rig.Run(Cat({Wtd(), {0x11, 5, 10, 0x1D}, c.sf}));
        auto& d = rig.display();
        ASSERT_EQ(d.FieldCount(), 1) << c.what;
        const TFieldFormatRec* f = d.Field(1);
        EXPECT_THAT((std::vector<int>{f->FFW1, f->FFW2, f->FCW1, f->FCW2, f->Attribute, f->Length}),
                    ElementsAre(c.ffw1, c.ffw2, c.fcw1, c.fcw2, c.attr, c.length))
            << c.what;
        // EndRow and RowsSpanned are 5 and 1 in every case, even for length 300.
        EXPECT_THAT((std::vector<int>{f->Row, f->Col, f->EndRow, f->RowsSpanned, f->Modified}),
                    ElementsAre(5, 11, 5, 1, 0))
            << c.what;
        // EndCol is a byte: for length 300, 10 + 300 = 310 truncates to 54.
        EXPECT_EQ(f->EndCol, static_cast<uint8_t>(10 + c.length)) << c.what;
        EXPECT_EQ(d.Chars[329], 0x01) << c.what;
        EXPECT_EQ(d.Attrs[329], c.attr) << c.what;
        EXPECT_EQ(d.FieldMap[330], 1) << c.what;
        // The last owned cell is 329 + length, which is 629 for length 300.
        EXPECT_EQ(d.FieldMap[329 + c.length], 1) << c.what;
    }
}

TEST(StartOfField, AttributeInColumnEightyStartsTheFieldOnTheNextRow) {
    TStreamRig rig;
    rig.Run(Cat({Wtd(), {0x11, 3, 80, 0x1D, 0x24, 0x00, 0x04}, rig.Host("DATA")}));
    const TFieldFormatRec* f = rig.display().Field(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Row, 3);
    // The field is recorded as column 81 of row 3, not column 1 of row 4, while its data and
    // FieldMap start at cell 240.
    EXPECT_EQ(f->Col, 81);
    EXPECT_EQ(rig.Text(240, 4), "DATA");
    EXPECT_EQ(rig.display().FieldMap[240], 1);
}

TEST(StartOfField, TextWrittenIntoANewFieldKeepsTheFieldsAttribute) {
    TStreamRig rig;
    // A green attribute byte, then an underlined field that the host fills
    // with two nulls and a letter.
    Bytes r = Wtd();
    // Column 48 (0x30) of row 6 gets green attribute 0x20 in cell 447. Column 52 (0x34) starts a
    // field with format word 0x40 0x20, attribute 0x24 and length 10. Then come two nulls and A
    // (0xC1).
    r.insert(r.end(), {0x11, 0x06, 0x30, 0x20, 0x11, 0x06, 0x34, 0x1D, 0x40, 0x20, 0x24, 0x00, 0x0A,
                       0x00, 0x00, 0xC1});
    rig.Run(r);
    auto& d = rig.display();
    // The field's attribute is in cell 451, so its first cell is 452; the earlier green must not
    // show through the nulls.
    const int first = 5 * 80 + 52; // row 6, column 53
    for (int c = first; c < first + 3; ++c)
        EXPECT_EQ(d.Extra[c], 0x24) << c;
    EXPECT_EQ(d.Chars[first + 2], 'A');
}

TEST(StartOfField, RepeatToAddressIntoAFieldKeepsTheFieldsAttribute) {
    // The field at row 6, column 53 is defined, then cleared three ways: RA
    // right after its Start of Field, RA after its attribute is sent again
    // at its attribute cell, and RA alone at its first cell.
    const Bytes sf = {0x11, 0x06, 0x34, 0x1D, 0x40, 0x20, 0x24, 0x00, 0x0A};
    // Repeats null up to row 6, column 62 (0x3E), cell 461, which is the last of the field's ten
    // cells.
    const Bytes ra = {0x02, 0x06, 0x3E, 0x00};
    // The second clear resends attribute 0x24 at cell 451 before the RA; the third addresses
    // column 53 (0x35), the field's first cell, directly.
    for (const Bytes& clear : {Cat({sf, ra}), Bytes{0x11, 0x06, 0x34, 0x24, 0x02, 0x06, 0x3E, 0x00},
                               Bytes{0x11, 0x06, 0x35, 0x02, 0x06, 0x3E, 0x00}}) {
        TStreamRig rig;
        rig.Run(Cat({Wtd(), sf, rig.Host("ABC")}));
        rig.Run(Cat({Wtd(), clear}));
        auto& d = rig.display();
        const int first = 5 * 80 + 52;
        for (int c = first; c < first + 10; ++c) {
            EXPECT_EQ(d.Extra[c], 0x24) << ::testing::PrintToString(clear) << " cell " << c;
            EXPECT_EQ(d.Chars[c], 0) << c;
        }
    }
}

TEST(StartOfField, FieldAfterTextStartsAtTheCurrentAddress) {
    TStreamRig rig;
    // A and B go to cells 329 and 330, the attribute takes 331, and the field starts at 332, which
    // is column 13.
    rig.Run(Cat({Wtd(), {0x11, 5, 10}, rig.Host("AB"), {0x1D, 0x24, 0x00, 0x03}, rig.Host("xyz")}));
    const TFieldFormatRec* f = rig.display().Field(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Row, 5);
    EXPECT_EQ(f->Col, 13);
    EXPECT_EQ(rig.Text(329, 6), "AB.xyz");
}

TEST(StartOfField, FirstFieldWhoseFormatWordAsksTakesTheCursorUnlessInsertCursorPlacedIt) {
    struct Case {
        const char* what;
        Bytes orders;
        int cursor;
    };
    for (const Case& c : {
             // Format word 0x40 leaves the cursor at 0. With 0x41, the first field at row 4,
             // column 10 takes it at 3*80 + 10 = 250, and the second such field does not. An
             // earlier insert cursor to cell 81 keeps it there.
             Case{"plain format word", {0x11, 4, 10, 0x1D, 0x40, 0x00, 0x24, 0x00, 0x05}, 0},
             Case{"format word with low bits",
                  {0x11, 4, 10, 0x1D, 0x41, 0x00, 0x24, 0x00, 0x05, 0x11, 6, 10, 0x1D, 0x41, 0x00,
                   0x24, 0x00, 0x05},
                  250},
             Case{"insert cursor first",
                  {0x13, 2, 2, 0x11, 4, 10, 0x1D, 0x41, 0x00, 0x24, 0x00, 0x05},
                  81},
         }) {
        TStreamRig rig;
        rig.Run(Cat({Wtd(), c.orders}));
        EXPECT_EQ(rig.display().Cursor(), c.cursor) << c.what;
    }
}

TEST(StartOfField, FieldLongerThanTheScreenOwnsOnlyCellsOnIt) {
    TStreamRig rig;
    rig.Run(Cat({Wtd(), {0x11, 24, 70, 0x1D, 0x24, 0xFF, 0xFF}, rig.Host("A")}));
    auto& d = rig.display();
    ASSERT_EQ(d.FieldCount(), 1);
    EXPECT_EQ(d.Field(1)->Length, 0xFFFF);
    EXPECT_EQ(d.Chars[1910], 'A');
    // FieldMap marks cells only up to 1919, while the stored Length keeps the host's 0xFFFF.
    EXPECT_EQ(d.FieldMap[1919], 1);
}

// --- Write error code ---

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

TEST(WriteErrorCode, MessageKeepsEightyCharactersAndItsRestIsNeverRunAsCommands) {
    TStreamRig rig;
    // Writes KEEP to cells 0 to 3 first, so a screen clear would show.
    rig.Run(Cat({Wtd(), rig.Host("KEEP")}), op5250::Invite);
    // 300 characters and an attribute, which counts for nothing; the blanks
    // (0x40) and '&' (0x50) after the 80th character would clear the screen
    // if read as commands.
    const std::string message = "  " + Repeat('M', 78) + Repeat(' ', 216) + "&&&&";
    ASSERT_EQ(message.size(), 300u);
    // 0x04 0x21 is WRITE ERROR CODE. Attribute 0x22 goes between the 40th and 41st characters, and
    // a WTD follows with SBA row 1, column 6, which is cell 5.
    rig.Run(Cat({{0x04, 0x21},
                 rig.Host(message.substr(0, 40)),
                 {0x22},
                 rig.Host(message.substr(40)),
                 Wtd(),
                 {0x11, 1, 6},
                 rig.Host("!")}));
    // Leading blanks are trimmed as well as trailing ones, leaving 78.
    EXPECT_EQ(rig.stream.ErrorText, Repeat('M', 78)) << "first 80 characters, trimmed";
    EXPECT_EQ(rig.Text(0, 6), "KEEP.!") << "the screen is not cleared and the WTD after runs";
}

TEST(WriteErrorCode, OrderBytesEndTheTextAndAreLeftForTheCommandLoop) {
    TLogCapture log;
    TStreamRig rig;
    // 0x01 is the start-of-header order: it ends the error text and then reaches the command loop
    // as a command byte.
    rig.Run(Cat({{0x04, 0x21}, rig.Host("AB"), {0x01}, Wtd(), rig.Host("C")}));
    EXPECT_EQ(rig.stream.ErrorText, "AB");
    // The WTD and C after the unknown command go with it, so cell 0 stays null.
    EXPECT_EQ(rig.Text(0, 1), ".") << "an unknown command: the rest of the record is its own";
    EXPECT_TRUE(log.Logged(
        "1 0001 : ERROR:-> Comando desconocido: 0x01 procesando TPLTn5250stream.ProcessData"));
}

TEST(WriteErrorCode, OnTheErrorLineLongTextWrapsToTheScreenStart) {
    TStreamRig rig;
    // With errors not shown as a message, the text is written to the screen's last row, and
    // ErrorText stays empty.
    rig.stream.SetErrorAsMessage(false);
    const std::string message = Repeat('E', 80) + Repeat('F', 220);
    rig.Run(Cat({{0x04, 0x21}, rig.Host(message)}));
    // Row 24 starts at 23*80 = 1840, so the 80 E fill 1840 to 1919.
    EXPECT_EQ(rig.Text(1840, 80), Repeat('E', 80));
    // The 220 F wrap to cells 0 to 219; cell 220 stays null.
    EXPECT_EQ(rig.Text(0, 221), Repeat('F', 220) + ".");
    EXPECT_EQ(rig.stream.ErrorText, "");
    EXPECT_EQ(rig.stream.StatusText, "") << "the keyboard is unlocked";
    EXPECT_TRUE(rig.display().Changed);
}

} // namespace
