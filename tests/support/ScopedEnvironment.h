#pragma once

#include <cstdlib>
#include <string>

// Sets an environment variable while it lives, and removes it after.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { ::unsetenv(name_.c_str()); }

  private:
    std::string name_;
};
