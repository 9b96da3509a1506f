#pragma once
// Message-box style numbers: the low four bits choose the buttons, the next
// four the icon, as the client's messages have always been written.

namespace sonvela::platform {

inline constexpr int kButtonsMask = 0x0F;
inline constexpr int kIconMask = 0xF0;

enum MessageBoxButtons : int {
  kButtonsOk = 0,
  kButtonsOkCancel = 1,
  kButtonsAbortRetryIgnore = 2,
  kButtonsYesNoCancel = 3,
  kButtonsYesNo = 4,
  kButtonsRetryCancel = 5,
};

enum MessageBoxIcon : int {
  kIconNone = 0x00,
  kIconStop = 0x10,
  kIconQuestion = 0x20,
  kIconWarning = 0x30,
  kIconInformation = 0x40,
};

// The three styles the client shows.
inline constexpr int kStopStyle = kIconStop | kButtonsOk;                // 16: refusal or failure
inline constexpr int kQuestionStyle = kIconQuestion | kButtonsOkCancel;  // 33: "are you sure?"
inline constexpr int kInformationStyle = kIconInformation | kButtonsOk;  // 64: done

}  // namespace sonvela::platform
