/*
 * Maps each failure kind to a fixed Chinese text. The constructor stores that text as UTF-8 for
 * what(), while message() looks it up again from the kind, so both say the same.
 */
#include "pdf_error.h"

namespace wren {

PdfError::PdfError(Kind kind)
    : std::runtime_error(messageFor(kind).toStdString())
    , m_kind(kind)
{
}

QString PdfError::message() const
{
    return messageFor(m_kind);
}

QString PdfError::messageFor(Kind kind)
{
    switch (kind) {
    case Kind::fileMissing:
        return QStringLiteral("PDF 文件不存在或无法读取");
    case Kind::passwordRequired:
        return QStringLiteral("该 PDF 已加密，需要密码才能打开");
    case Kind::wrongPassword:
        return QStringLiteral("PDF 密码不正确");
    case Kind::damaged:
        return QStringLiteral("PDF 文件已损坏或格式不受支持");
    case Kind::pageOutOfRange:
        return QStringLiteral("PDF 页码超出范围");
    case Kind::invalidRequest:
        return QStringLiteral("PDF 页面尺寸或缩放比例无效");
    case Kind::renderFailed:
        return QStringLiteral("PDF 页面渲染失败");
    case Kind::closed:
        return QStringLiteral("PDF 文档已关闭");
    case Kind::timedOut:
        return QStringLiteral("PDF 文件处理超时");
    case Kind::unavailable:
        return QStringLiteral("无法加载 PDF 组件，请重新安装程序");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // about a new kind lacking its text.
    return QStringLiteral("PDF 处理失败");
}

} // namespace wren
