#pragma once

#include <exception>
#include <string>

namespace morvik {

// The drive refused `count` calls in a row for rate limiting: the pass ends
// here and the next one carries on.
class CloudRateLimitedException : public std::exception
{
public:
    explicit CloudRateLimitedException(int count);

    int count() const { return m_count; }
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    int m_count;
    std::string m_text;
};

} // namespace morvik
