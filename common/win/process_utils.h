// Finding running processes by executable name, setting their priority
// class and terminating them, on a fresh process snapshot each call.
#pragma once
#include <cstdint>
#include <string>

// Sets the priority class of the first process (snapshot order) whose exe
// text equals exeName after locale lower-casing. True when that process was
// found and opened, whatever SetPriorityClass said.
bool SetProcessPriorityByName(const std::string& exeName, int level);

// Sets the calling process's own priority class (levels as above) through
// its own handle: by name it would hit the first process of that name, often
// an older copy of the same program. True when the class was set.
bool SetOwnPriorityClass(int level);

// Terminates every process whose exe file name or whole exe text equals name
// (ASCII case ignored). The terminate result of the last match (1 or 0), 0
// when nothing matched. Matching the caller itself ends the caller.
// sparedProcessId (when not 0) is left out of the walk: a process just
// started under the same name survives.
int KillProcessByName(const std::string& name, unsigned long sparedProcessId = 0);
// KillProcessByName's match of a snapshot's wide exe text: only an exact
// ANSI spelling of it can match.
bool KillNameMatchesExact(const wchar_t* exeFile, const std::string& name);

// Terminates every process, the caller aside, whose executable image is
// the file at path: full paths compared, letter case and short (8.3) names
// aside, so a program of the same name elsewhere runs on. Waits up to waitMs
// for each to end, since its file stays in use until then. The number of
// processes terminated.
int KillProcessesRunningFile(const std::string& path, unsigned long waitMs);
// The same for a full path as the system spells it (its "\\?\" form taken
// as it stands).
int KillProcessesRunningExactFile(const std::wstring& path, unsigned long waitMs);

// The creation time of the process with this id (as a FILETIME read as one
// number), or 0 when it cannot be read.
uint64_t ProcessCreationTime(unsigned long processId);

// Terminates the process with this id only while it is still the one
// created at creationTime: an id is given to a new process once the old
// one has ended. An unknown time (0) matches nothing. True when it was that
// process and it was terminated.
bool TerminateSameProcess(unsigned long processId, uint64_t creationTime);

// File name of the running executable ("Quellant.exe").
std::string OwnExeFileName();
// Folder of the running executable, ending in "\".
std::string ProgramFolder();
// The same as the system spells it (wide, exact), which ProgramFolder's
// ANSI text may not be; empty when the system does not tell it.
std::wstring ExactProgramFolder();
