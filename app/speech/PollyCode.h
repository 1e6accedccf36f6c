#pragma once

// Codes shared with the service; each is the value of the service's own enumeration.
namespace PollyCode {
enum Engine : int { EngineStandard = 1, EngineNeural = 2 };
enum Gender : int { GenderFemale = 1, GenderMale = 2 };
enum OutputFormat : int { FormatJson = 1, FormatMp3 = 2, FormatPcm = 4 };
enum SpeechMarkType : int { MarkSsml = 2, MarkWord = 4 };
enum TextType : int { TextSsml = 1 };
}
