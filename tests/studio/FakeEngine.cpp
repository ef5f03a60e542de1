// A stand-in for llama-server: listens where it is told, answers /health
// with 503 for a while and then 200, checks the Bearer key it was given in
// LLAMA_API_KEY, and answers chat completions with a fixed text. It is
// steered by files in its working folder and leaves there what it saw:
//   unhealthy      number of 503 answers before the first 200
//   never-healthy  present: always 503
//   exit-after-ms  ends on its own after this many milliseconds
//   answer.txt     the content of every completion
//   args.txt       its command line, one argument a line (written)
//   environment.txt LLAMA_API_KEY and LD_LIBRARY_PATH as it saw them (written)
//   starts.txt     one line per start (appended)
//   request.json   the body of the last completion request (written)
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "base/JsonWriter.h"
#include "net/HttpServer.h"

namespace {

std::string readText(const char* name) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const char* name) {
    return ::access(name, F_OK) == 0;
}

std::string completion(const std::string& content) {
    scribolta::json::Writer w;
    w.beginObject();
    w.key("choices");
    w.beginArray();
    w.beginObject();
    w.key("message");
    w.beginObject();
    w.key("role");
    w.string("assistant");
    w.key("content");
    w.string(content);
    w.endObject();
    w.endObject();
    w.endArray();
    w.endObject();
    return *std::move(w).finish();
}

}  // namespace

int main(int argc, char** argv) {
    std::string port;
    {
        std::ofstream args("args.txt");
        for (int i = 0; i < argc; ++i) {
            args << argv[i] << "\n";
            if (std::string(argv[i]) == "--port" && i + 1 < argc) port = argv[i + 1];
        }
    }
    const char* key = std::getenv("LLAMA_API_KEY");
    const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
    std::ofstream("environment.txt")
        << "LLAMA_API_KEY=" << (key ? key : "") << "\n"
        << "LD_LIBRARY_PATH=" << (libraryPath ? libraryPath : "") << "\n";
    std::ofstream("starts.txt", std::ios::app) << "start\n";
    std::cerr << "fake engine: loading model" << std::endl;

    int unhealthy = exists("unhealthy") ? std::atoi(readText("unhealthy").c_str()) : 0;
    bool neverHealthy = exists("never-healthy");
    std::string answer = readText("answer.txt");
    std::string bearer = std::string("Bearer ") + (key ? key : "");
    std::atomic<int> probes{0};

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto server = scribolta::net::Server::listen(
        "127.0.0.1:" + port, {}, [&](scribolta::net::Request& request) {
            scribolta::net::Response response;
            response.headers.set("Content-Type", "application/json");
            if (!key || request.headers.get("Authorization") != bearer) {
                response.status = 401;
                response.body = R"({"error":"Invalid API Key"})";
            } else if (request.path == "/health") {
                bool ok = !neverHealthy && probes.fetch_add(1) >= unhealthy;
                response.status = ok ? 200 : 503;
                response.body = ok ? R"({"status":"ok"})" : R"({"error":"Loading model"})";
            } else if (request.path == "/v1/chat/completions" && request.method == "POST") {
                std::ofstream("request.json") << request.body;
                response.body = completion(answer);
            } else {
                response.status = 404;
            }
            return response;
        });
    if (!server) {
        std::cerr << "fake engine: " << server.error().text() << std::endl;
        return 3;
    }
    if (exists("exit-after-ms")) {
        int ms = std::atoi(readText("exit-after-ms").c_str());
        std::thread([ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            std::_Exit(4);
        }).detach();
    }
    int received = 0;
    sigwait(&signals, &received);
    (*server)->close();
    return 0;
}
