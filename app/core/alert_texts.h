// Every text the app shows in its alerts.
#pragma once

#include <string_view>

namespace kivo {

inline constexpr std::string_view kAlertTitle = "Kivo";
inline constexpr std::string_view kNotFound = "找不到:";              // followed by the path
inline constexpr std::string_view kUnsupportedBefore = "暂不支持 .";  // the extension follows
inline constexpr std::string_view kUnsupportedAfter =
    " 文件\n可以打开:Markdown、PDF、Word(.docx/.doc)、RTF、ODT、HTML、CSV、纯文本与代码文件,"
    "或包含它们的目录";
inline constexpr std::string_view kEngineMissing = "App 资源缺失:tavlen-engine";
inline constexpr std::string_view kLaunchFailedBefore = "无法启动渲染引擎\n(";  // the error follows
inline constexpr std::string_view kLaunchFailedAfter = ")";
inline constexpr std::string_view kStartTimedOut =
    "渲染服务启动超时\n日志:~/Library/Logs/tavlen-engine.log";
inline constexpr std::string_view kTooManyExits =
    "渲染服务多次意外退出,已停止自动重启\n日志:~/Library/Logs/tavlen-engine.log";
inline constexpr std::string_view kSaveFailedClosing = "保存失败,窗口没有关闭。";
inline constexpr std::string_view kSaveFailedQuitting = "保存失败,没有退出。";
inline constexpr std::string_view kLoadFailed = "页面加载失败:";        // the description follows
inline constexpr std::string_view kFontImportFailed = "导入字体失败:";  // the description follows

}  // namespace kivo
