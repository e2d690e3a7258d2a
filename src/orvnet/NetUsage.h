#pragma once
// The commands that need sockets (serve, load) are built into a program of
// their own, orvnet-net beside orvnet, so that every other command starts
// without loading Qt; orvnet hands them over to it (NetHandover.cpp). Their
// usage lines, for both programs.

namespace orv::cli {

inline constexpr const char* kServeUsage =
    "serve [--port N] [--listen ADDRESS] [--home DIR] [--output-buffer BYTES]";
inline constexpr const char* kLoadUsage =
    "load --host H --port N --clients C [--attempts A] [--test I] [--think MS] [--timeout S] "
    "[--ramp S]";
inline constexpr const char* kNetProgram = "orvnet-net";

}  // namespace orv::cli
