// Folders and settings files of the configuration library.
//
// The folders follow the XDG base-directory convention, each in the
// library's own subfolder "evk":
//   GetUserProfileConfigDir   $XDG_CONFIG_HOME/evk           (~/.config/evk)
//   GetUserProfileCustomDir   $XDG_DATA_HOME/evk/custom      (~/.local/share/evk/custom)
//   INIGetCustomDir           $XDG_DATA_HOME/evk/content     (~/.local/share/evk/content)
//   INIGetProgramsDir         $XDG_DATA_HOME/evk/programs    (~/.local/share/evk/programs)
// A relative XDG value is ignored, as the convention asks. When EVK_HOME is
// set, all of them move under that one folder instead: EVK_HOME/config,
// EVK_HOME/custom, EVK_HOME/content and EVK_HOME/programs (a relative
// EVK_HOME is taken from the current folder).
//
// Each query creates its folder (and missing parents, new ones private to the
// user) when it is missing, and returns the path without a trailing
// separator, whether or not the folder could be made.
#pragma once

#include "platform/strings/vtlstring.h"
#include "platform/win32/windef.h"

// The folder of the user's settings files ("effects.ini").
VtlStringT GetUserProfileConfigDir();
// The user's own custom files (saved duotone files, ...).
VtlStringT GetUserProfileCustomDir();
// The custom-files folder of the suite's content (files the dialogs load).
VtlStringT INIGetCustomDir();
// The folder of the suite's programs and plug-ins.
VtlStringT INIGetProgramsDir();

// The path of the suite's common settings file, in the configuration folder.
VtlStringT INIGetCommonIniFileName();
// Prepares the common settings file: the configuration folder and the file
// (UTF-16LE with its mark) exist afterwards. Non-zero on success.
BOOL INIInitCommonIniFile();

// Makes sure a settings file exists: a missing file is created holding only
// the UTF-16LE byte-order mark; an existing file is never changed (whatever
// it holds). Non-zero when the file exists afterwards as a regular file;
// zero for a null or empty path, a path that names a folder, or a file that
// cannot be made (the parent folder is not created).
BOOL UTLCreateUnicodeIniFile(const wchar_t* path);
