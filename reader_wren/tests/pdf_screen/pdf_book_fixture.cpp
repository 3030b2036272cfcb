/*
 * Paints the book page by page with one QPainter on a QPdfWriter and reports whether that worked.
 * The text depends only on the page number, so the same call gives the same words, and tests can
 * ask openingSentence for what a page begins with. Pages are counted from 1.
 */
#include "pdf_book_fixture.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

namespace wren::testing {

namespace {

const QStringList kSentences{
    QStringLiteral("存储器层次结构的每一层都缓存着下一层的数据块。"),
    QStringLiteral("程序倾向于引用邻近于其他最近引用过的数据项的数据项，这就是局部性原理。"),
    QStringLiteral("一个编写良好的程序常常具有良好的时间局部性与空间局部性。"),
    QStringLiteral("当程序需要第 k+1 层的某个数据对象时，它首先在第 k 层的一个块中查找。"),
    QStringLiteral("If the object is cached at level k, we have what is called a cache hit."),
    QStringLiteral("虚拟内存为每个进程提供了一个大的、一致的和私有的地址空间。"),
    QStringLiteral("操作系统利用页表把虚拟页映射到物理页，缺页时再从磁盘调入。"),
    QStringLiteral("表 6-2 列出了典型的访问时间：寄存器 0 周期，高速缓存 4～75 周期，主存数百周期。"),
};

} // namespace

QString PdfBookFixture::openingSentence(int page)
{
    return QStringLiteral("这是第%1页开头的一句话，用来检验选字与划线。").arg(page);
}

bool PdfBookFixture::write(const QString &path, int pages)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one unit is one point, so the A4 page measures 595 by 842 in the
    // coordinates below. It has to be set before the painter starts.
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("生成的中文技术书"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    // The painter does not start if the file can't be opened for writing.
    if (!painter.isActive()) {
        return false;
    }
    QFont body(QStringLiteral("LXGW WenKai"));
    body.setPixelSize(14);
    QFont heading = body;
    heading.setPixelSize(22);
    QFont footer = body;
    footer.setPixelSize(10);
    const QRectF area(64, 72, 595 - 128, 842 - 144);
    for (int page = 1; page <= pages; ++page) {
        // The writer starts with a page of its own; a call for page 1 would leave an empty one in
        // front.
        if (page > 1) {
            writer.newPage();
        }
        QRectF room = area;
        // Pages 1, 11 and 21 open chapters 1, 2 and 3.
        if (page % 10 == 1) {
            painter.setFont(heading);
            const QString title = QStringLiteral("第 %1 章　存储器层次结构").arg(page / 10 + 1);
            painter.drawText(room, Qt::AlignLeft | Qt::TextWordWrap, title);
            // Moves only the top edge, so the body still ends above the footer.
            room.setTop(room.top() + 48);
        }
        painter.setFont(body);
        QString text = openingSentence(page);
        for (int paragraph = 0; paragraph < 5; ++paragraph) {
            for (int k = 0; k < 4; ++k) {
                // Page 1 starts with sentences 1 to 4, then 4 to 7. The body repeats after eight
                // pages; the opening sentence keeps such pages apart.
                text += kSentences[(page + paragraph * 3 + k) % kSentences.size()];
            }
            text += QStringLiteral("\n　　");
        }
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter.drawText(room, text, option);
        painter.setFont(footer);
        painter.drawText(QRectF(0, 842 - 48, 595, 20), Qt::AlignCenter, QString::number(page));
    }
    return painter.end();
}

} // namespace wren::testing
