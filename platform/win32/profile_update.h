// Several reads and writes of one private-profile file as one update: the
// file's update lock is held from the first read to the replacement of the
// file, so what the update reads is what it changes (another process's
// writes come before or after it, never between), and all of its changes
// reach the file in one replacement, or none of them.
//
//   Win32Profile::UpdatePrivateProfile(file, [&](Win32Profile::ProfileUpdate& u) {
//       std::wstring last;
//       const bool listed = u.Read(L"Index", L"Last", &last);
//       return u.WriteKeys(L"Item", {{L"A", L"1"}, {L"B", L"2"}}) && u.Write(L"Index", L"Last", L"7");
//   });
//
// Reads and writes follow GetPrivateProfileStringW and
// WritePrivateProfileStringW: names without regard to case and trimmed, the
// first section of a name, one pair of quotes around a value removed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Win32Profile {

class ProfileUpdate {
public:
    using Keys = std::vector<std::pair<std::wstring, std::wstring>>;

    ~ProfileUpdate();
    ProfileUpdate(const ProfileUpdate&) = delete;
    ProfileUpdate& operator=(const ProfileUpdate&) = delete;

    // The key's value in the file as this update leaves it so far; false when
    // the section or the key is missing.
    bool Read(const wchar_t* section, const wchar_t* key, std::wstring* value);
    // Sets a key (value null: removes it; key null: removes the section);
    // false, and no change, for names or values that cannot be stored.
    bool Write(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    // Sets several keys of one section at once, in their order (keys new to
    // the section follow its last key; a new section goes at the end).
    bool WriteKeys(const wchar_t* section, const Keys& keys);

private:
    friend bool UpdatePrivateProfile(const wchar_t*, const std::function<bool(ProfileUpdate&)>&);
    struct State;
    explicit ProfileUpdate(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Runs edit on the file under its update lock and writes its changes in one
// replacement of the file. False when the file could not be read or
// replaced (the failure is kept for TakeWriteFailures, as for
// WritePrivateProfileStringW), or when edit answers false: then nothing of
// the update is written.
bool UpdatePrivateProfile(const wchar_t* file, const std::function<bool(ProfileUpdate&)>& edit);

} // namespace Win32Profile
