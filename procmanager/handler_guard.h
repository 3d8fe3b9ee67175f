// What happens to an exception that escapes one of Prosk's event handlers:
// the user is shown its message and the window stays open.
#pragma once
#include <exception>
#include <functional>
#include <string>

// The text shown for an exception: its message, with a full stop added
// when it ends in a character after "." (as the class library's default
// handler does).
std::string ExceptionMessage(std::exception_ptr error);

// Runs handler. An exception it throws goes to show with its message.
// True when the handler returned normally.
bool RunHandler(const std::function<void()>& handler, const std::function<void(const std::string&)>& show);
