// Building log lines and their system-log copies. Month names are fixed
// English texts, not the C locale's, so a program that changes its locale
// still writes lines that tools can parse.
#include "keelson/os/KSLogLine.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const char* const monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void syslogSink(const char* processName, const char* text) {
  // The identity string must outlive the connection; the process name is
  // kept for the life of the process.
  static std::once_flag opened;
  std::call_once(opened, [processName] { openlog(processName, LOG_PID, LOG_USER); });
  syslog(LOG_ERR, "%s", text);
}

std::atomic<ks::SystemLogSink> currentSink{syslogSink};

}  // namespace

namespace ks {

std::string logDateText(const std::tm& time) {
  char text[32];
  int month = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
  snprintf(text, sizeof text, "%s %02d %02d:%02d:%02d", monthNames[month], time.tm_mday, time.tm_hour,
           time.tm_min, time.tm_sec);
  return text;
}

std::string nestedLogDateText(const std::tm& time) {
  char text[64];
  if (!asctime_r(&time, text) || strlen(text) < 19) return logDateText(time);
  return std::string(text + 4, 15);
}

std::string logLine(const char* dateText, const char* processName, int processID, const char* message) {
  std::string line;
  if (dateText) {
    char number[16];
    snprintf(number, sizeof number, "%d", processID);
    line.append(dateText).append(" ").append(processName).append("[").append(number).append("] ");
  }
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

std::string systemLogText(std::string_view line) {
  if (line.size() > systemLogLineLimit) {
    std::string text(line.substr(0, systemLogLineKept));
    text.append(systemLogTooLongNotice);
    return text;
  }
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return std::string(line);
}

SystemLogSink setSystemLogSink(SystemLogSink sink) {
  return currentSink.exchange(sink ? sink : syslogSink, std::memory_order_acq_rel);
}

SystemLogSink currentSystemLogSink() { return currentSink.load(std::memory_order_acquire); }

}  // namespace ks
