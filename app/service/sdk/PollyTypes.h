#pragma once

#include <QString>

// The service's enumerations, numbered as the AWS SDK numbers them (0 = not set), so the
// codes documents store pass straight into a request. Each maps to the name the service
// expects on the wire; an unknown code maps to a null string.
enum class PollyEngine : int { NotSet = 0, Standard = 1, Neural = 2 };
enum class PollyOutputFormat : int { NotSet = 0, Json = 1, Mp3 = 2, OggVorbis = 3, Pcm = 4 };
enum class PollySpeechMarkType : int { NotSet = 0, Sentence = 1, Ssml = 2, Viseme = 3, Word = 4 };
enum class PollyTextType : int { NotSet = 0, Ssml = 1, Text = 2 };

QString pollyEngineName(int code);
QString pollyOutputFormatName(PollyOutputFormat format);
QString pollySpeechMarkTypeName(int code);
QString pollyTextTypeName(int code);
QString pollyLanguageCodeName(int code); // 1 "arb" … 31 "en-ZA"
QString pollyVoiceIdName(int code);      // 1 "Aditi" … 65 "Ayanda"; plain ASCII ("Celine")
