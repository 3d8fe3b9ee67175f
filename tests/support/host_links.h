// Links for walk tests. Wine shows Unix symbolic links as reparse points
// and its own API cannot make them, so tests make them with the host's
// shell through these helpers; likewise files whose names differ only in
// letter case, which the host tells apart and Windows paths cannot.
#pragma once
#include <string>

// The host path of a Windows path; "" when not under Wine.
std::string UnixPathOf(const std::string& path);

// Starts a host program with its arguments: Wine starts Unix binaries too,
// given by their full name, but hands back no process handle to wait on, so
// callers wait for the program's effect instead.
bool StartHost(const std::string& program, const std::string& arguments);

// The entry is a reparse point (a link, as Wine shows host links).
bool IsLink(const std::string& path);

// Makes a host symbolic link at linkPath pointing at target (both Windows
// paths; target may be relative, e.g. ".."), and waits until it shows.
bool MakeHostLink(const std::string& linkPath, const std::string& target);

// Makes a host file named name in folder (a Windows path) holding bytes,
// beside any file of the same name in another letter case, and waits until
// the folder's listing shows it.
bool MakeHostFile(const std::string& folder, const std::string& name, const std::string& bytes);
