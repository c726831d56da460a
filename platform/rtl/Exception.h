// Exception classes of the runtime. Every one carries its message as UTF-16 text.
#pragma once

#include <exception>
#include <string>

#include "System.h"

class Exception : public std::exception {
 public:
  explicit Exception(const UnicodeString& message) : Message(message), what_(message.Utf8()) {}
  ~Exception() override = default;

  const char* what() const noexcept override { return what_.c_str(); }
  virtual const char* ClassName() const { return "Exception"; }

  UnicodeString Message;

 private:
  std::string what_;
};

#define RTL_EXCEPTION_CLASS(Name, Base)                            \
  class Name : public Base {                                       \
   public:                                                         \
    explicit Name(const UnicodeString& message) : Base(message) {} \
    const char* ClassName() const override { return #Name; }       \
  };

RTL_EXCEPTION_CLASS(EAbort, Exception)
RTL_EXCEPTION_CLASS(EConvertError, Exception)
RTL_EXCEPTION_CLASS(ERangeError, Exception)
RTL_EXCEPTION_CLASS(EListError, Exception)
RTL_EXCEPTION_CLASS(EStringListError, EListError)
RTL_EXCEPTION_CLASS(EOutOfMemory, Exception)
RTL_EXCEPTION_CLASS(EStreamError, Exception)
RTL_EXCEPTION_CLASS(EFileStreamError, EStreamError)
RTL_EXCEPTION_CLASS(EFOpenError, EFileStreamError)
RTL_EXCEPTION_CLASS(EFCreateError, EFileStreamError)
RTL_EXCEPTION_CLASS(EReadError, EStreamError)
RTL_EXCEPTION_CLASS(EWriteError, EStreamError)
RTL_EXCEPTION_CLASS(EIniFileException, Exception)
RTL_EXCEPTION_CLASS(ERegistryException, Exception)
RTL_EXCEPTION_CLASS(EThread, Exception)
RTL_EXCEPTION_CLASS(EInvalidOperation, Exception)
RTL_EXCEPTION_CLASS(EArgumentException, Exception)
RTL_EXCEPTION_CLASS(EArgumentOutOfRangeException, EArgumentException)
RTL_EXCEPTION_CLASS(ENotSupportedException, Exception)
RTL_EXCEPTION_CLASS(EEncodingError, Exception)
RTL_EXCEPTION_CLASS(EInvalidPointer, Exception)

// A failed system call, with the system's error code.
class EOSError : public Exception {
 public:
  EOSError(const UnicodeString& message, unsigned code) : Exception(message), ErrorCode(code) {}
  const char* ClassName() const override { return "EOSError"; }
  unsigned ErrorCode;
};

// A failed file or folder operation of the runtime (for example ForceDirectories
// with an empty name), with the system's error code.
class EInOutError : public Exception {
 public:
  EInOutError(const UnicodeString& message, int code = 0) : Exception(message), ErrorCode(code) {}
  const char* ClassName() const override { return "EInOutError"; }
  int ErrorCode;
};

// The message of any exception: Message for the runtime's own, what() (UTF-8)
// for others.
inline UnicodeString ExceptionMessage(const std::exception& e) {
  if (auto* rtl = dynamic_cast<const Exception*>(&e)) return rtl->Message;
  return UnicodeString::FromUtf8(e.what());
}
