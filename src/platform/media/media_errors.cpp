/*
 * Maps the interpreter's result codes to Japanese sentences for people;
 * MediaSystem::GetErrorString copies them out and takes an empty view as the sign of an unknown
 * code.
 */
#include "platform/media/media_errors.h"

namespace nubika::media {

// The views point at string literals, so they stay valid for the whole run and nobody has to free
// them. A code added to MediaError needs its own case here, or it counts as unknown.
std::string_view MediaErrorText(std::uint32_t code) {
  switch (code) {
    case kMediaOk:
      return "エラーはありません。";
    case kMediaUnrecognizedCommand:
      return "指定されたコマンドは認識できません。";
    case kMediaUnrecognizedKeyword:
      return "このコマンドでは使えないパラメータが指定されています。";
    case kMediaMissingParameter:
      return "コマンドに必要なパラメータが指定されていません。";
    case kMediaBadQuote:
      return "引用符で囲まれた名前が正しく閉じられていません。";
    case kMediaBadPosition:
      return "数値または位置の指定が正しくありません。";
    case kMediaOutOfRange:
      return "指定されたトラックまたは位置は範囲外です。";
    case kMediaUnknownDevice:
      return "指定されたデバイス名またはエイリアスは開かれていません。";
    case kMediaAlreadyOpen:
      return "指定された名前またはエイリアスは既に使われています。";
    case kMediaNoDrive:
      return "CD ドライブが見つかりません。";
    case kMediaNoDisc:
      return "ドライブにディスクが入っていません。";
    case kMediaNotAudioDisc:
      return "ドライブのディスクには音楽トラックがありません。";
    case kMediaCannotOpenFile:
      return "ファイルを開けないか、再生できる形式ではありません。";
    case kMediaNoOutput:
      return "音声出力装置を開けません。";
    case kMediaReadError:
      return "ディスクを読み取れません。";
    case kMediaAnswerTooLong:
      return "応答が応答用の領域に入りきりません。";
    case kMediaUnsupportedFormat:
      return "このデバイスではその時間形式は使えません。";
    default:
      return {};
  }
}

}  // namespace nubika::media
