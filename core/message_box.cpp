/*
 * Builds boxes from printf-style text and hands them to whichever presenter is current. A box
 * formats its text when constructed but looks up the presenter only when run, so a presenter
 * installed in between is the one that shows it. The presenter and the two fatal-error hooks are
 * process-wide pointers; a null presenter selects the console, and a null hook is skipped.
 */
#include "core/message_box.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/file_numbers.h"

namespace tarn {

namespace {

ConsolePresenter console_presenter;
MessagePresenter* installed_presenter = nullptr;
FatalTeardown installed_teardown = nullptr;
FatalExit installed_exit = nullptr;

std::string format_text(const char* format, std::va_list args) {
  char buffer[BOX_TEXT_CAPACITY + 1];
  // Has to be alive during vsnprintf so that 0.5 is not printed as 0,5 under a comma locale; its
  // destructor restores the locale on both returns.
  const FileNumberScope file_numbers;
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length < 0) return std::string();
  return std::string(buffer);  // vsnprintf cuts at 511 characters
}

// Retry with Cancel, 0x028, gives RESULT_CANCEL, because the table lists Cancel first; a set with
// no known bit gives RESULT_CLOSED.
std::int32_t first_button_result(std::uint16_t button_set) {
  auto buttons = buttons_in_set(button_set);
  return buttons.empty() ? RESULT_CLOSED : buttons.front().result;
}

}  // namespace

const std::vector<BoxButton>& box_buttons() {
  static const std::vector<BoxButton> all = {
      {BUTTON_OK, "&Ok", RESULT_OK},          {BUTTON_YES, "&Yes", RESULT_YES},
      {BUTTON_NO, "&No", RESULT_NO},          {BUTTON_CANCEL, "&Cancel", RESULT_CANCEL},
      {BUTTON_ABORT, "&Abort", RESULT_ABORT}, {BUTTON_RETRY, "&Retry", RESULT_RETRY},
      {BUTTON_LPT1, "&LPT1", RESULT_LPT1},    {BUTTON_LPT2, "&LPT2", RESULT_LPT2},
      {BUTTON_LPT3, "&LPT3", RESULT_LPT3},
  };
  return all;
}

std::vector<BoxButton> buttons_in_set(std::uint16_t button_set) {
  std::vector<BoxButton> result;
  for (const BoxButton& button : box_buttons())
    if (button_set & button.bit) result.push_back(button);
  return result;
}

const char* icon_name(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::EXCLAMATION: return "EXCLAMATION";
    case BoxIcon::QUESTION: return "QUESTION";
    case BoxIcon::ASTERISK: return "ASTERISK";
    case BoxIcon::NONE: break;
  }
  return "";
}

void install_presenter(MessagePresenter* presenter) { installed_presenter = presenter; }

MessagePresenter& current_presenter() { return installed_presenter ? *installed_presenter : console_presenter; }

std::int32_t ConsolePresenter::present(const BoxContent& box) {
  std::string text;
  // Carriage returns are dropped so that a "\r\n" break becomes a plain newline on stderr.
  for (char c : box.text)
    if (c != '\r') text += c;
  std::fprintf(stderr, "%s: %s\n", box.title.c_str(), text.c_str());
  return first_button_result(box.buttons);
}

std::int32_t ScriptedPresenter::present(const BoxContent& box) {
  // Recorded before answering, so a box appears in the list even when no answer was queued.
  shown.push_back(box);
  if (answers.empty()) return first_button_result(box.buttons);
  std::int32_t answer = answers.front();
  answers.pop_front();
  return answer;
}

// Keeps the raw pointer, null included, so that the destructor can also restore the console
// default. Nested guards must end in reverse order of creation.
PresenterGuard::PresenterGuard(MessagePresenter& presenter) : previous_(installed_presenter) {
  installed_presenter = &presenter;
}

PresenterGuard::~PresenterGuard() { installed_presenter = previous_; }

MESSAGE_BOX::MESSAGE_BOX(const char* title, BoxIcon icon, std::uint16_t button_set, const char* format, ...) {
  content_.title = title ? title : "";
  content_.icon = icon;
  content_.buttons = button_set;
  std::va_list args;
  va_start(args, format);
  content_.text = format_text(format, args);
  va_end(args);
}

std::int32_t MESSAGE_BOX::run() { return current_presenter().present(content_); }

std::string box_text(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  return text;
}

std::int32_t error_box(const char* format, ...) {
  BoxContent box;
  box.title = ERROR_TITLE;
  box.icon = BoxIcon::EXCLAMATION;
  box.buttons = BUTTON_OK;
  std::va_list args;
  va_start(args, format);
  box.text = format_text(format, args);
  va_end(args);
  return current_presenter().present(box);
}

void install_fatal_teardown(FatalTeardown teardown) { installed_teardown = teardown; }

void install_fatal_exit(FatalExit exit_function) { installed_exit = exit_function; }

void FatalError(const char* text) {
  // The box runs first, before the window layer is torn down. Should the exit hook return,
  // std::exit below still ends the program, keeping the noreturn promise.
  MESSAGE_BOX(ERROR_TITLE, BoxIcon::EXCLAMATION, BUTTON_OK, "%s", text).run();
  if (installed_teardown) installed_teardown();
  if (installed_exit) installed_exit(text);
  // A fatal error is a failure: report it to whoever started the program.
  std::exit(EXIT_FAILURE);
}

}  // namespace tarn
