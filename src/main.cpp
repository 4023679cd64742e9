#include "startup/startup.hpp"

int main(int argc, char** argv) { return corvane::startup::main(argc, argv); }
