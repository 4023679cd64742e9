// Keeps the program library non-empty while areas are being added.
namespace corvane::detail {
int program_root_anchor = 0;
}
