// The core library's exception base: a message that what() answers.
#pragma once

#include <exception>
#include <string>

namespace kelp {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

}  // namespace kelp
