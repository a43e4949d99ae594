// The user-visible texts of the self-update: alert titles and bodies, and the failure messages
// that the update state carries to the reader page. Shared by every part of the updater.
#pragma once

#include <string_view>

namespace kivo::texts {

// Checking the feed.
inline constexpr std::string_view kCheckFailed = "检查更新失败";
inline constexpr std::string_view kCheckFailedInfo = "暂时连不上更新服务器,稍后再试。";
inline constexpr std::string_view kNewVersionPrefix = "有新版本 ";
inline constexpr std::string_view kNeedsSystemPrefix = "需要 macOS ";
inline constexpr std::string_view kNeedsSystemSuffix = " 或更高版本。";
inline constexpr std::string_view kUpToDate = "已经是最新版本";
inline constexpr std::string_view kUpdateFailed = "更新失败";

// Downloading and staging.
inline constexpr std::string_view kBadAddress = "更新地址无效";
inline constexpr std::string_view kDownloadFailed = "下载更新失败";
inline constexpr std::string_view kHashMismatch = "更新包校验失败(哈希不符)";
inline constexpr std::string_view kBadSignature = "更新包签名无效,已丢弃";
inline constexpr std::string_view kWriteFailed = "写入更新包失败";
inline constexpr std::string_view kUnpackFailed = "解压更新包失败";
inline constexpr std::string_view kWrongContent = "更新包内容不对,已丢弃";

// The restart question.
inline constexpr std::string_view kDownloadedSuffix = " 已经下载好";
inline constexpr std::string_view kRestartSentence =
    "现在重启就能用上新版本;也可以稍后,退出 Kivo 时自动安装。";
inline constexpr std::string_view kRestartNow = "现在重启";
inline constexpr std::string_view kLater = "稍后";

}  // namespace kivo::texts
