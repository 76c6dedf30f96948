#include "Reply.h"

#include <gtest/gtest.h>

using namespace receiver;

TEST(Reply, StatusCodesCarryTheirReasonPhrases)
{
    struct Case {
        int code;
        std::string_view phrase;
    };
    for (Case c : { Case { 100, "Continue" }, { 200, "OK" }, { 203, "Non-authoritative Information" },
             { 302, "Moved Temporarily" }, { 400, "Bad Request" }, { 405, "Method not allowed" },
             { 411, "Length Required" }, { 413, "Request Entity Too Long" },
             { 414, "Request-URI Too Long. 256 Chars max" }, { 417, "Expectation Failed" },
             { 500, "Internal Server Error" }, { 504, "Gateway timeout" }, { 505, "HTTP version not supported" },
             { 416, "Unknown Response Code" }, { 0, "Unknown Response Code" }, { -200, "Unknown Response Code" } }) {
        SCOPED_TRACE(c.code);
        TIdHTTPResponseInfo reply;
        reply.setResponseNo(c.code);
        EXPECT_EQ(reply.ResponseNo(), c.code);
        EXPECT_EQ(reply.ResponseText(), c.phrase);
    }
}

TEST(Reply, StartsAsAnEmptyClosingOk)
{
    TIdHTTPResponseInfo reply;
    EXPECT_EQ(reply.ResponseNo(), 200);
    EXPECT_EQ(reply.ResponseText(), "OK");
    EXPECT_EQ(reply.ContentLength, -1);
    EXPECT_EQ(reply.Connection, "close");
    EXPECT_TRUE(reply.CloseConnection);
    EXPECT_FALSE(reply.HeaderHasBeenWritten);
    std::string body = reply.prepareBody();
    EXPECT_EQ(reply.headerBlock(body), "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(body, "");
}

TEST(Reply, HandlerFieldsGiveTheHundredByteReply)
{
    TIdHTTPResponseInfo reply;
    reply.setResponseNo(200);
    reply.setContentType("text/html;Charset=UTF-8");
    reply.setContentText(u"200");
    EXPECT_EQ(reply.ContentType(), "text/html");
    EXPECT_EQ(reply.CharSet(), "UTF-8");
    std::string body = reply.prepareBody();
    std::string head = reply.headerBlock(body);
    EXPECT_EQ(head,
        "HTTP/1.1 200 OK\r\n"
        "Connection: close\r\n"
        "Content-Type: text/html; charset=UTF-8\r\n"
        "Content-Length: 3\r\n"
        "\r\n");
    EXPECT_EQ(head.size() + body.size(), 100u);
    EXPECT_EQ(body, "200");
}

TEST(Reply, BodyIsEncodedWithTheCharsetAndCountedInBytes)
{
    struct Case {
        char const* name;
        char const* contentType; // nullptr: never set
        std::u16string text;
        std::string contentTypeLine;
        std::string body;
    };
    Case const cases[] = {
        { "no content type: Latin-1", nullptr, u"caf\u00e9", "Content-Type: text/html; charset=ISO-8859-1\r\n",
            "caf\xe9" },
        { "no content type: what Latin-1 cannot hold", nullptr, u"\u5931\u8d25!",
            "Content-Type: text/html; charset=ISO-8859-1\r\n", "?\?!" },
        { "UTF-8", "text/plain; charset=UTF-8", u"\u4e2d", "Content-Type: text/plain; charset=UTF-8\r\n",
            "\xe4\xb8\xad" },
        { "us-ascii", "text/plain; charset=us-ascii", u"\u00e9a", "Content-Type: text/plain; charset=us-ascii\r\n",
            "?a" },
        { "XML defaults to us-ascii", "text/xml", u"<a/>", "Content-Type: text/xml; charset=us-ascii\r\n", "<a/>" },
        { "unknown charset: 8-bit fallback", "text/plain; charset=x-unheard-of", u"\u00e9\u0100",
            "Content-Type: text/plain; charset=x-unheard-of\r\n", "\xe9?" },
        { "non-text type without charset", "application/json", u"{}", "Content-Type: application/json\r\n", "{}" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TIdHTTPResponseInfo reply;
        if (c.contentType)
            reply.setContentType(c.contentType);
        reply.setContentText(c.text);
        std::string body = reply.prepareBody();
        std::string head = reply.headerBlock(body);
        EXPECT_EQ(body, c.body);
        EXPECT_NE(head.find(c.contentTypeLine), std::string::npos) << head;
        EXPECT_NE(head.find("Content-Length: " + std::to_string(c.body.size()) + "\r\n"), std::string::npos) << head;
    }
}

TEST(Reply, HeaderLinesComeInTheirOrderAndOnlyWhenNotEmpty)
{
    TIdHTTPResponseInfo reply;
    reply.setResponseNo(404);
    reply.Server = "Receiver";
    reply.Connection.clear();
    reply.ContentLength = 12;
    EXPECT_TRUE(reply.CloseConnection);
    EXPECT_EQ(reply.headerBlock(""), "HTTP/1.1 404 Not Found\r\nContent-Length: 12\r\nServer: Receiver\r\n\r\n");
}

TEST(Reply, NonTextContentTypeKeepsThePreviousCharset)
{
    TIdHTTPResponseInfo reply;
    reply.setContentType("text/html;Charset=UTF-8");
    reply.setContentType("application/octet-stream");
    EXPECT_EQ(reply.ContentType(), "application/octet-stream");
    EXPECT_EQ(reply.CharSet(), "UTF-8");
    reply.setContentType("");
    EXPECT_EQ(reply.ContentType(), "");
    EXPECT_EQ(reply.CharSet(), "");
}
