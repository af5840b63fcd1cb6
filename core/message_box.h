// Message boxes and fatal errors: the two ways the core reports to the user.
// The core builds a box and runs it; how it is shown is up to the installed
// presenter (a Qt box in WTARN, stderr in the command line, a script in tests).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tarn {

enum class BoxIcon { NONE, EXCLAMATION, QUESTION, ASTERISK };

// Button set bits, in the order the buttons stand in a box.
inline constexpr std::uint16_t BUTTON_OK = 0x001;
inline constexpr std::uint16_t BUTTON_YES = 0x002;
inline constexpr std::uint16_t BUTTON_NO = 0x004;
inline constexpr std::uint16_t BUTTON_CANCEL = 0x008;
inline constexpr std::uint16_t BUTTON_ABORT = 0x010;
inline constexpr std::uint16_t BUTTON_RETRY = 0x020;
inline constexpr std::uint16_t BUTTON_LPT1 = 0x040;
inline constexpr std::uint16_t BUTTON_LPT2 = 0x080;
inline constexpr std::uint16_t BUTTON_LPT3 = 0x100;

// Result codes of run(); 0 means the box was closed without a button.
inline constexpr std::int32_t RESULT_CLOSED = 0;
inline constexpr std::int32_t RESULT_OK = 10700;
inline constexpr std::int32_t RESULT_CANCEL = 10701;
inline constexpr std::int32_t RESULT_YES = 10702;
inline constexpr std::int32_t RESULT_NO = 10703;
inline constexpr std::int32_t RESULT_ABORT = 10704;
inline constexpr std::int32_t RESULT_RETRY = 10705;
inline constexpr std::int32_t RESULT_LPT1 = 10706;
inline constexpr std::int32_t RESULT_LPT2 = 10707;
inline constexpr std::int32_t RESULT_LPT3 = 10708;

// Formatted text is held in a 512-character buffer: at most 511 characters.
inline constexpr std::size_t BOX_TEXT_CAPACITY = 511;

struct BoxButton {
  std::uint16_t bit;
  const char* label;  // "&" marks the keyboard letter
  std::int32_t result;
};

// Every button a box can carry, in table order.
const std::vector<BoxButton>& box_buttons();
// The buttons of one set, in table order.
std::vector<BoxButton> buttons_in_set(std::uint16_t button_set);
const char* icon_name(BoxIcon icon);  // "EXCLAMATION", ... or "" for none

struct BoxContent {
  std::string title;
  BoxIcon icon = BoxIcon::NONE;
  std::uint16_t buttons = BUTTON_OK;
  std::string text;  // "\r\n" starts a new line
};

// Shows a box and waits for an answer; returns a result code or 0.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual std::int32_t present(const BoxContent& box) = 0;
};

// Installs the presenter used by every box from now on (nullptr restores the
// console presenter). The caller keeps ownership.
void install_presenter(MessagePresenter* presenter);
MessagePresenter& current_presenter();

// Prints the box to stderr and answers with the first button of its set.
class ConsolePresenter : public MessagePresenter {
 public:
  std::int32_t present(const BoxContent& box) override;
};

// For tests: records every box and answers from a queue; when the queue is
// empty it answers with the first button of the set.
class ScriptedPresenter : public MessagePresenter {
 public:
  std::int32_t present(const BoxContent& box) override;
  std::vector<BoxContent> shown;
  std::deque<std::int32_t> answers;
};

// Installs a presenter for the lifetime of the guard, then restores the old one.
class PresenterGuard {
 public:
  explicit PresenterGuard(MessagePresenter& presenter);
  ~PresenterGuard();
  PresenterGuard(const PresenterGuard&) = delete;
  PresenterGuard& operator=(const PresenterGuard&) = delete;

 private:
  MessagePresenter* previous_;
};

class MESSAGE_BOX {
 public:
  MESSAGE_BOX(const char* title, BoxIcon icon, std::uint16_t button_set, const char* format, ...)
  __attribute__((format(printf, 5, 6)));
  // Shows the box through the installed presenter; returns the chosen code.
  std::int32_t run();
  const BoxContent& content() const { return content_; }

 private:
  BoxContent content_;
};

// The title of the common error box.
inline constexpr const char* ERROR_TITLE = "Error!";

// The text a box shows for format and its arguments: cut at 511 characters,
// numbers with a decimal point whatever the locale.
std::string box_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The common error box: "Error!", exclamation icon, Ok. Returns the result.
std::int32_t error_box(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What FatalError does after its box: the front end installs the teardown of
// its window layer; the exit itself can be replaced in tests (it must not
// return: throw or exit).
using FatalTeardown = void (*)();
using FatalExit = void (*)(const std::string& text);
void install_fatal_teardown(FatalTeardown teardown);
void install_fatal_exit(FatalExit exit_function);  // nullptr: exit status 1

// Shows the error box with text, tears down the window layer and ends the
// program with exit status 1.
[[noreturn]] void FatalError(const char* text);

}  // namespace tarn
