// Screen profiles in a registry of their own in a fresh folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PLError.h"
#include "Registry.h"
#include "support/TempDir.h"
#include "uEmuSettings.h"
#include "uScreenProfiles.h"

namespace {

// Sets non-default values across the style, including the font, one basic colour and one extended
// colour. A round trip then has something to carry, and an "unchanged after failure" check is
// compared against a value that differs from a default TPleStyleDetail.
TPleStyleDetail SampleStyle() {
    TPleStyleDetail s;
    s.BackColor = 0x800000;
    s.EditBackColor = 0x000080;
    s.EditBorderStyle = ebs3D;
    s.ReverseStyle = ebsPlain;
    s.Cursor = 1;
    s.Font = {"DejaVu Sans Mono", 13, fpFixed, {}};
    s.BasicColors.ProtectedHigh = 0xFFFFFF;
    s.ExtendedColors.MapToAqua = 0xFFFF00;
    return s;
}

// Puts raw bytes under the profiles key without going through SaveScreenProfile, so a test can
// plant values the save path would never write. The key is opened with create set, so this works
// in a fresh folder.
void WriteRaw(const std::string& name, const std::vector<uint8_t>& bytes) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kScreenProfilesKey, true));
    reg.WriteBinaryData(name, bytes);
}

class ScreenProfiles : public ::testing::Test {
protected:
    // The registry folder comes from this environment variable, which is set (with overwrite)
    // before any registry access. Each test therefore reads and writes only its own empty
    // temporary folder.
    void SetUp() override { setenv("CORVALEN_REGISTRY_DIR", dir_.path().c_str(), 1); }
    TTempDir dir_;
};

// Saved as "Green screen" and loaded as "GREEN SCREEN": lookup ignores case, while the listing
// keeps the spelling used when saving.
TEST_F(ScreenProfiles, SavedProfileLoadsBackWholeAndIsListed) {
    const TPleStyleDetail saved = SampleStyle();
    ASSERT_NO_THROW(SaveScreenProfile("Green screen", saved));
    TPleStyleDetail loaded;
    ASSERT_TRUE(LoadScreenProfile("GREEN SCREEN", loaded));
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(ListScreenProfiles(), std::vector<std::string>{"Green screen"});
}

// Each bold flag travels on its own, so a swapped or dropped flag shows.
TEST_F(ScreenProfiles, EachBoldFlagSurvivesAloneInItsOwnField) {
    // One accessor for each of the eleven bold-style fields; each pass sets bold in just that
    // field of an otherwise default style.
    const std::vector<TFontStyles* (*)(TPleStyleDetail&)> fields = {
        [](TPleStyleDetail& s) { return &s.BasicColors.ProtectedNormalStyle; },
        [](TPleStyleDetail& s) { return &s.BasicColors.ProtectedHighStyle; },
        [](TPleStyleDetail& s) { return &s.BasicColors.UnprotectedNormalStyle; },
        [](TPleStyleDetail& s) { return &s.BasicColors.UnprotectedHighStyle; },
        [](TPleStyleDetail& s) { return &s.ExtendedColors.MapToLimeStyle; },
        [](TPleStyleDetail& s) { return &s.ExtendedColors.MapToBlueStyle; },
        [](TPleStyleDetail& s) { return &s.ExtendedColors.MapToAquaStyle; },
        [](TPleStyleDetail& s) { return &s.ExtendedColors.MapToRedStyle; },
        [](TPleStyleDetail& s) { return &s.ExtendedColors.MapToYellowStyle; },
        [](TPleStyleDetail& s) { return &s.ExtendedColors.MapToFuchsiaStyle; },
        [](TPleStyleDetail& s) { return &s.ExtendedColors.MapToWhiteStyle; },
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        TPleStyleDetail saved;
        fields[i](saved)->Include(fsBold);
        // Every pass saves under the same name "p", so each save must overwrite the one before.
        ASSERT_NO_THROW(SaveScreenProfile("p", saved));
        // The target starts as SampleStyle rather than default. Any field that loading failed to
        // replace would then differ from the saved style, so a merge instead of a full replace
        // shows up.
        TPleStyleDetail loaded = SampleStyle();
        ASSERT_TRUE(LoadScreenProfile("p", loaded));
        EXPECT_EQ(loaded, saved) << "field " << i;
    }
}

// The value is planted as raw bytes rather than saved. The expectations below check single fields
// read from it, including a bold style on the fuchsia mapping.
TEST_F(ScreenProfiles, VersionOneProfileLoadsItsColoursFromTheRegistry) {
    WriteRaw("old", {0x02, 1,    0x02, 5,  0x02, 6,    0x02, 1,    0x02, 2,    0x02, 2,
                     0x02, 1,    0x02, 10, 0x02, 11,   0x02, 12,   0x02, 13,   0x09, 0x08,
                     0x08, 0x09, 0x02, 20, 0x02, 21,   0x02, 22,   0x02, 23,   0x02, 24,
                     0x02, 25,   0x02, 26, 0x08, 0x08, 0x08, 0x08, 0x08, 0x09, 0x08});
    TPleStyleDetail style;
    ASSERT_TRUE(LoadScreenProfile("old", style));
    EXPECT_EQ(style.BackColor, 6u);
    EXPECT_EQ(style.BasicColors.UnprotectedHigh, 13u);
    EXPECT_EQ(style.ExtendedColors.MapToWhite, 26u);
    EXPECT_EQ(style.ExtendedColors.MapToFuchsiaStyle, TFontStyles{fsBold});
}

// A name with no stored value throws EReadError instead of returning false, and the target style
// is not touched.
TEST_F(ScreenProfiles, MissingProfileRaisesReadErrorAndLeavesStyleUnchanged) {
    TPleStyleDetail style = SampleStyle();
    EXPECT_THROW(LoadScreenProfile("nope", style), EReadError);
    EXPECT_EQ(style, SampleStyle());
}

// Three bad values are planted: a valid stream cut in half, one byte over kMaxProfileBytes, and a
// string where binary is expected. Each must throw with the style left as it was.
TEST_F(ScreenProfiles, UnreadableProfilesNeverHalfApply) {
    TMemoryStream whole;
    TPleStyleDetail other;
    other.BackColor = 0x123456;
    other.SaveToStream(whole);
    const auto b = whole.bytes();
    // Keeps the first half of a complete serialised style, so the read runs out of data partway
    // through.
    const std::vector<uint8_t> cut(b.begin(), b.begin() + static_cast<long>(b.size() / 2));
    WriteRaw("cut", cut);
    // One byte past the limit is enough for the size check to refuse it.
    WriteRaw("huge", std::vector<uint8_t>(kMaxProfileBytes + 1, 0));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kScreenProfilesKey, true));
        reg.WriteString("text", "not a stream");
    }
    TPleStyleDetail style = SampleStyle();
    EXPECT_THROW(LoadScreenProfile("cut", style), EReadError);
    EXPECT_EQ(style, SampleStyle());
    // try/catch is used instead of EXPECT_THROW so that the exception's message text can be
    // checked as well as its type.
    try {
        LoadScreenProfile("huge", style);
        ADD_FAILURE() << "oversized value loaded";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'huge'");
    }
    EXPECT_THROW(LoadScreenProfile("text", style), ERegistryException);
    EXPECT_EQ(style, SampleStyle());
}

// Deleting a name that was never stored raises nothing, and the other profile stays listed.
TEST_F(ScreenProfiles, DeleteRemovesOnlyTheNamedProfileAndMissingIsNoError) {
    ASSERT_NO_THROW(SaveScreenProfile("a", SampleStyle()));
    ASSERT_NO_THROW(SaveScreenProfile("b", SampleStyle()));
    EXPECT_NO_THROW(DeleteScreenProfile("a"));
    EXPECT_NO_THROW(DeleteScreenProfile("never there"));
    EXPECT_EQ(ListScreenProfiles(), std::vector<std::string>{"b"});
}

// LoadProfiles returns the stored names and the current profile name, and applies that profile's
// style to the view it is given.
TEST_F(ScreenProfiles, StartUpAppliesCurrentProfileAndSkipsAMissingOneQuietly) {
    ASSERT_NO_THROW(SaveScreenProfile("Mine", SampleStyle()));
    ASSERT_NO_THROW(SaveScreenProfile("Other", TPleStyleDetail{}));
    ASSERT_NO_THROW(WriteCurrentProfile("Mine"));
    TPleStyleDetail view;
    TProfileState state = LoadProfiles(view);
    EXPECT_EQ(state.Profiles, (std::vector<std::string>{"Mine", "Other"}));
    EXPECT_EQ(state.CurrentProfile, "Mine");
    EXPECT_EQ(view, SampleStyle());

    // When the current name points at no stored profile, LoadProfiles still reports the name but
    // leaves the view exactly as it was, without throwing.
    ASSERT_NO_THROW(WriteCurrentProfile("Gone"));
    TPleStyleDetail untouched;
    untouched.BackColor = 0x00FF00;
    TPleStyleDetail view2 = untouched;
    EXPECT_NO_THROW(state = LoadProfiles(view2));
    EXPECT_EQ(state.CurrentProfile, "Gone");
    EXPECT_EQ(view2, untouched);
}

} // namespace
