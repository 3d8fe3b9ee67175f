/*
 * Turns any exception, std::exception or not, into a message text, and lets RunHandler report it
 * instead of letting it leave the handler.
 */
#include "handler_guard.h"

namespace {

std::string RawMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error";
}

}  // namespace

std::string ExceptionMessage(std::exception_ptr error) {
  std::string message = RawMessage(error);
  // "Access denied" becomes "Access denied."; text ending in ".", "!" or a space keeps its end.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

bool RunHandler(const std::function<void()>& handler, const std::function<void(const std::string&)>& show) {
  try {
    handler();
    return true;
  } catch (...) {
    show(ExceptionMessage(std::current_exception()));
    return false;
  }
}
