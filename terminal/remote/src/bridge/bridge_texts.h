/*
 * Supplies the fixed wording that the bridge's sources send to the phone or return to the agent as
 * the reason for a refusal. Some entries are whole sentences, others are heads or tails that the
 * caller joins with text known only at run time. Since they are plain C strings, such a join needs
 * a std::string on one side.
 */
#pragma once
// The bridge's texts for the phone and the agent, each written once.

namespace quorvel::remote::texts {

inline constexpr const char* kAck = "已收到，正在处理…";
inline constexpr const char* kNoAgent = "PC 端未能创建 Agent 会话，请在 PC 上检查 AI 配置。";
inline constexpr const char* kNoApi = "PC 端尚未配置 API Key / 模型，请先在 selvane 的 AI 设置里填好。";
inline constexpr const char* kNoVoice = "没有识别到语音内容，请重说一次或改用文字。";
inline constexpr const char* kInvalidUtf8 = "消息含有无效的 UTF-8 字符，未处理，请重新发送。";
inline constexpr const char* kImageFailed = "图片处理失败，请改用文字描述。";
inline constexpr const char* kInterrupted = "已中断当前处理。";
inline constexpr const char* kNoGateway =
    "PC 端不知道 api-gateway 地址，无法下载图片。请在 config/mobile_agent.yml 填写 media_base_url。";
inline constexpr const char* kNoMediaId = "图片消息缺少 media_id 与文件内容。";
inline constexpr const char* kNoToken = "PC 端缺少登录口令，无法下载图片。";
inline constexpr const char* kNoImage = "没有可用的图片。";
inline constexpr const char* kToolStarted = "正在执行：";
inline constexpr const char* kToolFailed = "执行失败：";
inline constexpr const char* kTooLarge = "图片超过 20 MiB，请压缩后再发。";

// The leading space follows the level name that DecideToolGate puts in front. The agent acts on
// this text, so the tool name and target in it must stay the ones the gate accepts.
inline constexpr const char* kTradeRefusalTail =
    " 级别，不允许下单或撤单。请先调用 request_capability(target=\"trade\", "
    "reason=\"...\")，等用户在手机上批准临时交易权限后再重试。批准后每笔交易仍需单独确认。";
inline constexpr const char* kDevelopRefusal =
    "手机端远程会话当前为只读级别，不允许修改策略代码或发起回测。请先调用 "
    "request_capability(target=\"develop\", reason=\"...\")，等用户在手机上批准后再重试。";
inline constexpr const char* kReadonlyTarget = "无需申请只读权限。";
// Returned by both the gate and HandleCapabilityRequest, which accept the same two targets.
inline constexpr const char* kBadTarget = "request_capability 的 target 必须是 develop 或 trade。";
inline constexpr const char* kAlreadyPending = "已有一条待手机确认的操作，请先在手机上确认或拒绝后再继续。";
inline constexpr const char* kRefusedByPhone = "用户已拒绝该操作";
inline constexpr const char* kConfirmTimeout = "超时未在手机上确认，已自动拒绝。";
// Ends in a space so that a level name can follow directly.
inline constexpr const char* kGrantExpiredHead = "临时权限已过期，已恢复为配置级别 ";
inline constexpr const char* kCancelInterrupt = "用户中断了当前处理，待确认操作已取消。";
inline constexpr const char* kCancelNewSession = "用户开始了新会话，待确认操作已取消。";
inline constexpr const char* kCancelTurnEnded = "Agent 本轮已结束，待确认操作已取消。";
inline constexpr const char* kApprovedNoAgent = "手机已确认，但 Agent 会话已结束，操作未执行";
// The phone's two views of a code change's question ("查看完整修改", "返回摘要").
inline constexpr const char* kFullDiffHead = "完整修改：\n";
inline constexpr const char* kNoFullDiff = "没有待确认的代码修改可查看。";
inline constexpr const char* kNoCapabilityLimit = "PC 本机会话不受手机能力级别限制，无需申请权限。";

}  // namespace quorvel::remote::texts
