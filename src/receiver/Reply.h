#pragma once

#include "Charset.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace receiver {

// The reason phrase for a status code; "Unknown Response Code" for a code without one.
std::string_view reasonPhrase(int code);

// The reply being built for one request. The handler sets ResponseNo, ContentType and
// ContentText; the exchange writes it as a header block and a body.
class TIdHTTPResponseInfo {
public:
    // Sets the status code and its reason phrase; 404 also sets the close flag.
    void setResponseNo(int code);
    int ResponseNo() const { return m_responseNo; }
    std::string const& ResponseText() const { return m_responseText; }

    // Splits the value into content type and charset.
    void setContentType(std::string_view value);
    std::string const& ContentType() const { return m_contentType; }
    std::string const& CharSet() const { return m_charset; }

    void setContentText(std::u16string text) { m_contentText = std::move(text); }
    std::u16string const& ContentText() const { return m_contentText; }

    // -1 until set; then the value of the Content-Length header line.
    std::int64_t ContentLength { -1 };
    std::string Connection { "close" };
    bool CloseConnection { true };
    std::string Server;
    bool HeaderHasBeenWritten { false };

    // Completes the content type for writing (a body without one is HTML in ISO-8859-1) and
    // returns the body: the content text in the encoding of the charset.
    std::string prepareBody();
    // The status line, the header lines and the empty line for a reply with this body. Sets
    // the content length from the body when it is not set.
    std::string headerBlock(std::string_view body);
    // The content text in the encoding of the charset.
    std::string bodyBytes() const;
    // The encoding that the charset names: the 8-bit fallback for an empty or unknown name.
    Charset bodyCharset() const;

private:
    int m_responseNo { 200 };
    std::string m_responseText { "OK" };
    std::string m_contentType;
    std::string m_charset;
    std::u16string m_contentText;
};

} // namespace receiver
