#pragma once
// Message-box style numbers: the low four bits choose the buttons, the next
// four the icon, as the client's messages have always been written.

namespace sonvela::platform {

inline constexpr int kButtonsMask = 0x0F;
inline constexpr int kIconMask = 0xF0;

// The buttons (low four bits).
inline constexpr int kButtonsOk = 0;
inline constexpr int kButtonsOkCancel = 1;
inline constexpr int kButtonsAbortRetryIgnore = 2;
inline constexpr int kButtonsYesNoCancel = 3;
inline constexpr int kButtonsYesNo = 4;
inline constexpr int kButtonsRetryCancel = 5;

// The icon (next four bits).
inline constexpr int kIconNone = 0x00;
inline constexpr int kIconStop = 0x10;
inline constexpr int kIconQuestion = 0x20;
inline constexpr int kIconWarning = 0x30;
inline constexpr int kIconInformation = 0x40;

// The three styles the client shows.
inline constexpr int kStopStyle = kIconStop | kButtonsOk;                // 16: refusal or failure
inline constexpr int kQuestionStyle = kIconQuestion | kButtonsOkCancel;  // 33: "are you sure?"
inline constexpr int kInformationStyle = kIconInformation | kButtonsOk;  // 64: done

}  // namespace sonvela::platform
