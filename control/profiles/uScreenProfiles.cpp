#include "uScreenProfiles.h"

#include <exception>

#include "Registry.h"
#include "uEmuSettings.h"
#include "uMemoryStream.h"

bool LoadScreenProfile(const std::string& name, TPleStyleDetail& style) {
    TRegistry reg(TRootKey::CurrentUser);
    if (!reg.OpenKey(kScreenProfilesKey, true)) return false;
    std::vector<uint8_t> bytes;
    if (reg.ValueExists(name)) {
        bytes = reg.ReadBinaryData(name);
        if (bytes.size() > kMaxProfileBytes)
            throw ERegistryException("Invalid data type for '" + name + "'");
    }
    // A missing value reads as no bytes, which the stream refuses.
    TMemoryStream stream(bytes);
    style.LoadFromStream(stream);
    return true;
}

void SaveScreenProfile(const std::string& name, const TPleStyleDetail& style) {
    TRegistry reg(TRootKey::CurrentUser);
    // A key that cannot be made fails the write with the registry's text.
    reg.OpenKey(kScreenProfilesKey, true);
    TMemoryStream stream;
    style.SaveToStream(stream);
    const auto bytes = stream.bytes();
    reg.WriteBinaryData(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void DeleteScreenProfile(const std::string& name) {
    TRegistry reg(TRootKey::CurrentUser);
    // Without the key no profile is stored; a damaged hive still raises.
    reg.OpenKey(kScreenProfilesKey, false);
    reg.DeleteValue(name);
}

std::vector<std::string> ListScreenProfiles() {
    TRegistry reg(TRootKey::CurrentUser);
    if (!reg.OpenKey(kScreenProfilesKey, true)) return {};
    return reg.GetValueNames();
}

TProfileState LoadProfiles(TPleStyleDetail& style) {
    TProfileState state;
    state.Profiles = ListScreenProfiles();
    state.CurrentProfile = ReadCurrentProfile();
    if (!state.CurrentProfile.empty()) {
        try {
            LoadScreenProfile(state.CurrentProfile, style);
        } catch (const std::exception&) {
            // A profile deleted or damaged since it was chosen: the view
            // keeps its own style.
        }
    }
    return state;
}
