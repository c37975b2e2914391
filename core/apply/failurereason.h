#pragma once

#include <QByteArray>
#include <QString>

namespace zorvane {

// Why a file operation of a run, from source to target, failed, where the run's one failure text
// "失败,文件重复" does not say it, told as the check tells it: "源文件不存在" when the source is gone,
// "目录不可写" when the target's folder cannot be written, "名称过长"; otherwise the system's text
// for error (the errno the operation left). Nothing when a file stands at the target (what the
// failure text says) or without an error. Looks at the disk after the failure.
QString operationFailureReason(const QByteArray &source, const QByteArray &target, int error);

} // namespace zorvane
