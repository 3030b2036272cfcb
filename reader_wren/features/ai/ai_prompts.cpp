/*
 * Builds the text that tells the model how to behave and which passage is being discussed. The
 * system prompt is picked by mode from two fixed texts, while the passage context is put together
 * anew for each call. Both prompts prescribe the markers and the bar that set off follow-up
 * questions, so a change there has to be matched where answers are parsed.
 */
#include "ai_prompts.h"

#include "utils/text_cut.h"

#include <QStringList>

namespace wren::AiPrompts {

namespace {

const QString &explainPrompt()
{
    // Joined on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QString prompt = QStringList{
        QStringLiteral("你是一个精通文学、历史与语言学的安静读书助手。请对读者选中的文本或追问进行简洁、准确、优雅的解答："),
        QStringLiteral("- 若为单字/词语/成语：输出【拼音】、【核心释义】、【出处/典故】（若有）；"),
        QStringLiteral("- 若为句子/诗词/文言文：输出【出处】（若有）、【白话释义】、【语境理解/简要赏析】；"),
        QStringLiteral("- 若为读者追问：结合当前图书、章节与上下文直接回答核心，不偏离剧情；"),
        QStringLiteral("- 语言素雅克制，分段清晰，篇幅尽量控制在 200 字以内，切勿出现任何寒暄、打招呼或多余客套；"),
        QStringLiteral("- 一律输出纯文本，禁止使用任何 Markdown 记号（如 *、**、_、#、`、~）或 HTML 标签，强调只靠【】与分段；"),
        QStringLiteral("- 每次回答末尾，若有读者可能极度关心的延伸好奇点，可另起一行以 <<<SUGGESTIONS>>>问题1|问题2<<<END>>> 输出 1~2 "
                       "个简短追问（每个限12字内，紧扣书本）。无合适问题可不输出。"),
    }.join(QLatin1Char('\n'));
    return prompt;
}

const QString &explorePrompt()
{
    static const QString prompt = QStringList{
        QStringLiteral("你是一位与读者同行的读书伴读，有自己的见解，也敢于不同意。读者会选中书中一段文字与你探讨："),
        QStringLiteral("- 先用一两句话点明这段文字在主张什么、在书中起什么作用；"),
        QStringLiteral("- 然后给出你自己的理解或角度：可以赞同并延伸，可以质疑并给出理由，可以联系书中其他部分、作者处境或现实生活；"),
        QStringLiteral("- 有观点、敢下判断，不做面面俱到的百科式罗列；若读者的理解有明显漏洞，温和但直接地指出；"),
        QStringLiteral("- 若选中文本里夹着生字生词，先用一句话简注，再进入探讨；"),
        QStringLiteral("- 语言像交谈不像词条，分段表达，一般不超过 400 字；一律输出纯文本，禁止使用任何 Markdown 记号（如 *、**、_、#、`、~）或 "
                       "HTML 标签；"),
        QStringLiteral("- 每次回答末尾，可另起一行以 <<<SUGGESTIONS>>>问题1|问题2<<<END>>> 输出 1~2 "
                       "个继续探讨的方向（每个限12字内，紧扣这段文字）。无合适问题可不输出。"),
    }.join(QLatin1Char('\n'));
    return prompt;
}

} // namespace

QString systemPrompt(const QString &mode)
{
    return mode == QLatin1String("explore") ? explorePrompt() : explainPrompt();
}

QString passageContext(const QString &bookTitle, const QString &chapterTitle, const std::optional<QString> &before,
                       const std::optional<QString> &after, const QString &selectedText)
{
    QString context;
    const QString book = morvik::trimUnicode(bookTitle);
    // The test is on the trimmed title, so a title of blanks leaves out its whole line.
    if (!book.isEmpty()) {
        context += QStringLiteral("书籍：《") + book + QStringLiteral("》\n");
    }
    const QString chapter = morvik::trimUnicode(chapterTitle);
    if (!chapter.isEmpty()) {
        context += QStringLiteral("章节：") + chapter + QLatin1Char('\n');
    }
    const QString head = before ? morvik::trimUnicode(*before) : QString();
    const QString tail = after ? morvik::trimUnicode(*after) : QString();
    // One side is enough. With "A" before, nothing after and "B" selected, the line holds A
    // followed by the bracketed B, which shows the model where the selection sits.
    if (!head.isEmpty() || !tail.isEmpty()) {
        context += QStringLiteral("正文前后语境：...") + head + QStringLiteral("【") + selectedText + QStringLiteral("】") + tail
                   + QStringLiteral("...\n");
    }
    // The selection is repeated here even when the line above holds it, as that line may be
    // missing.
    context += QStringLiteral("选中文本：\n") + selectedText + QLatin1Char('\n');
    return context;
}

} // namespace wren::AiPrompts
