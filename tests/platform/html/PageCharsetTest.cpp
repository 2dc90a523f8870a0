/*
 * Checks which charset a page is read in and that its text decodes unchanged. A byte order mark
 * comes first, then the Content-Type header, then a meta tag, and the bytes themselves decide when
 * none of these gives a usable name.
 */
#include "platform/html/PageCharset.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include "QStringPrinter.h"

using platform::DecodePage;
using platform::PageCharset;

namespace {

const QString kJapanese = QStringLiteral("画像の一覧です。ここをクリックしてください①");

QByteArray Encode(const char* charset, const QString& text) {
    QStringEncoder encoder(charset);
    return encoder.encode(text);
}

}  // namespace

TEST(PageCharset, FollowsTheDeclarationsInTheirOrderAndElseReadsTheBytes) {
    const QByteArray sjis = Encode("Shift_JIS", kJapanese);
    const QByteArray euc = Encode("EUC-JP", kJapanese);
    struct Case {
        QByteArray body;
        QByteArray contentType;
        QByteArray charset;
    };
    // Bodies and declarations contradict each other on purpose, so the result shows which source
    // won. An unknown name in the header passes the choice on to the meta tag. A meta in a quoted
    // attribute, in a comment or with http-equiv=refresh does not count, and one naming utf-16 is
    // read as utf-8.
    const Case cases[] = {
        {sjis, "text/html; charset=EUC-JP", "euc-jp"},
        {sjis, "text/html;charset=\"Shift_JIS\"", "shift_jis"},
        {"\xEF\xBB\xBF" + kJapanese.toUtf8(), "text/html; charset=Shift_JIS", "utf-8"},
        {"\xFF\xFE<\0p\0>\0", "text/html", "utf-16le"},
        {"<meta charset=\"euc-jp\">" + sjis, "text/html; charset=x-unknown", "euc-jp"},
        {"<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">" +
             euc,
         "text/html", "shift_jis"},
        {"<title a='<meta charset=euc-jp>'></title><!-- <meta charset=euc-jp> -->" + sjis, "",
         "shift_jis"},
        {"<meta http-equiv=refresh content=\"0; charset=euc-jp\">" + sjis, "", "shift_jis"},
        {"<meta charset=utf-16>" + kJapanese.toUtf8(), "", "utf-8"},
        {"plain ASCII", "", "utf-8"},
        {kJapanese.toUtf8(), "text/html", "utf-8"},
        {sjis, "text/html", "shift_jis"},
        {euc, "", "euc-jp"},
        {Encode("ISO-2022-JP", kJapanese), "", "iso-2022-jp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageCharset(c.body, c.contentType).toLower(), c.charset)
            << c.body.left(40).toStdString() << " / " << c.contentType.toStdString();
    }
}

TEST(PageCharset, DecodesJapanesePagesInEachCharset) {
    // The circled digit, halfwidth katakana and fullwidth tilde are characters on which Japanese
    // conversion tables differ, so plain kanji and kana alone would prove less.
    const QString page = "<p>" + kJapanese + " ｶﾀｶﾅ ～</p>";
    for (const char* charset : {"Shift_JIS", "EUC-JP", "UTF-8"}) {
        EXPECT_EQ(DecodePage(Encode(charset, page), "text/html"), page) << charset;
    }
    // The byte order mark selects the charset and must not remain in the text.
    EXPECT_EQ(DecodePage("\xEF\xBB\xBF" + page.toUtf8(), ""), page);
}
