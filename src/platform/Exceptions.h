#pragma once
// The project's exception base and the floating-point exceptions that stand
// in for the processor's floating-point faults.

#include <exception>
#include <string>

namespace vexa {

// Base of every exception the program and its libraries raise. The message
// is 8-bit Latin-1 text, shown to the operator as it stands.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

class EMathError : public Exception {
public:
    using Exception::Exception;
};

// "Floating point division by zero"
class EZeroDivide : public EMathError {
public:
    EZeroDivide();
};

// "Floating point overflow"
class EOverflow : public EMathError {
public:
    EOverflow();
};

// "Invalid floating point operation"
class EInvalidOp : public EMathError {
public:
    EInvalidOp();
};

// a / b, raising EZeroDivide when b is zero, EInvalidOp when a is zero (or
// NaN) as well (the places that relied on the processor's division fault
// call this instead).
double checkedDivide(double a, double b);
float checkedDivide(float a, float b);

// Clears the floating-point status flags on construction; check() raises the
// exception of the first flag raised since then (division by zero, overflow,
// invalid operation, in that order) and clears the flags.
class FpGuard {
public:
    FpGuard();
    void check();
    // True when one of the three flags is raised, without throwing.
    bool raised() const;
};

} // namespace vexa
