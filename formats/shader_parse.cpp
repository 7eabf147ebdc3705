// Shader scripts read into records: the tokens, the shader and stage keywords, the engine's
// defaults and sorts; the fast scan of where each shader lies; and the set of a game's shaders,
// scanned when added and read by name when first found.
#include "formats/shader_parse.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/mem.h"

namespace {

// ---- tokens --------------------------------------------------------------------------------

// What each byte is to the tokens: white space (codes 0 to 32), what ends a word (white space
// and the braces), and where the scan of a body must look closer (braces, quotes, and '/', which
// starts a comment before '/' or '*').
enum : uint8_t { CHAR_SPACE = 1, CHAR_ENDS_WORD = 2, CHAR_SCAN_STOP = 4 };
constexpr std::array<uint8_t, 256> char_classes = [] {
    std::array<uint8_t, 256> c{};
    for (int i = 0; i <= 32; i++) c[i] = CHAR_SPACE | CHAR_ENDS_WORD;
    c['{'] = c['}'] = CHAR_ENDS_WORD | CHAR_SCAN_STOP;
    c['"'] = c['/'] = CHAR_SCAN_STOP;
    return c;
}();
uint8_t char_class(char c) { return char_classes[static_cast<unsigned char>(c)]; }
bool is_space(char c) { return char_class(c) & CHAR_SPACE; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the comments and quoted tokens end. The lexer and the scan of a body both go through
// these, so that they always agree on where a shader ends.

// The "*/" that closes a comment whose text starts at p (at its '*'), or the end of the script.
const char* block_comment_close(const char* p, const char* end) {
    while (end - p >= 2) {
        const char* star = static_cast<const char*>(std::memchr(p, '*', static_cast<uint64_t>(end - p - 1)));
        if (!star) break;
        if (star[1] == '/') return star;
        p = star + 1;
    }
    return end;
}

// Past the comment whose text starts at p.
const char* block_comment_end(const char* p, const char* end) {
    const char* close = block_comment_close(p, end);
    return close < end ? close + 2 : end;
}

// The line break that ends a // comment whose text starts at p, or the end of the script.
const char* line_end(const char* p, const char* end) {
    const void* nl = p < end ? std::memchr(p, '\n', static_cast<uint64_t>(end - p)) : nullptr;
    return nl ? static_cast<const char*>(nl) : end;
}

// The closing quote of a quoted token whose text starts at p, or the end of the script.
const char* quote_end(const char* p, const char* end) {
    const void* q = p < end ? std::memchr(p, '"', static_cast<uint64_t>(end - p)) : nullptr;
    return q ? static_cast<const char*>(q) : end;
}

// The first byte in [p, end) that ends a word (white space or a brace), or end. A game's names
// are long paths: sixteen bytes at a time with SSE2.
const char* word_end(const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i space = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(32)), v); // 0 to 32
        const __m128i braces =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}')));
        const int mask = _mm_movemask_epi8(_mm_or_si128(space, braces));
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && !(char_class(*p) & CHAR_ENDS_WORD)) p++;
    return p;
}

struct Lexer {
    const char* p;   // next character to read
    const char* end; // end of the script
};

struct Token {
    const char* start;
    uint64_t length;
    bool brace; // '{' or '}'
};

// Passes over white space and comments up to the next token. With same_line, a line break
// (or a comment that reaches one) ends the search and is left unread, so that every further
// same-line read fails as well. True when a token starts at lx->p.
bool lex_skip(Lexer* lx, bool same_line) {
    const char* p = lx->p;
    const char* end = lx->end;
    for (;;) {
        while (p < end && is_space(*p)) {
            if (same_line && *p == '\n') {
                lx->p = p;
                return false;
            }
            p++;
        }
        if (p + 1 < end && p[0] == '/' && p[1] == '/') {
            if (same_line) {
                lx->p = p;
                return false;
            }
            p = line_end(p + 2, end);
            continue;
        }
        if (p + 1 < end && p[0] == '/' && p[1] == '*') {
            const char* close = block_comment_close(p + 2, end);
            if (same_line && std::memchr(p + 2, '\n', static_cast<uint64_t>(close - (p + 2)))) {
                lx->p = p;
                return false;
            }
            p = close < end ? close + 2 : end;
            continue;
        }
        break;
    }
    lx->p = p;
    return p < end;
}

// The next token: a "quoted" string (without its quotes), a brace, or a run of characters up to
// white space or a brace. With same_line it must lie on the current line and not be a brace
// (which is left for the caller's block).
bool lex_token(Lexer* lx, bool same_line, Token* t) {
    if (!lex_skip(lx, same_line)) return false;
    const char* p = lx->p;
    const char* end = lx->end;
    if (*p == '{' || *p == '}') {
        if (same_line) return false;
        *t = Token{p, 1, true};
        lx->p = p + 1;
        return true;
    }
    if (*p == '"') {
        const char* start = ++p;
        p = quote_end(p, end);
        *t = Token{start, static_cast<uint64_t>(p - start), false};
        lx->p = p < end ? p + 1 : end;
        return true;
    }
    const char* start = p;
    p = word_end(p, end);
    *t = Token{start, static_cast<uint64_t>(p - start), false};
    lx->p = p;
    return true;
}

// Passes over the rest of the current line, up to its end or a brace.
void lex_skip_line(Lexer* lx) {
    Token t;
    while (lex_token(lx, true, &t)) {
    }
}

// `word` in lower case.
template <uint64_t N>
bool is(const Token& t, const char (&word)[N]) {
    if (t.length != N - 1) return false;
    for (uint64_t i = 0; i < N - 1; i++)
        if (lower(t.start[i]) != word[i]) return false;
    return true;
}

template <uint64_t N>
bool starts_with(const Token& t, const char (&word)[N]) {
    if (t.length < N - 1) return false;
    for (uint64_t i = 0; i < N - 1; i++)
        if (lower(t.start[i]) != word[i]) return false;
    return true;
}

bool text_equal_nocase(const char* a, uint64_t na, const char* b, uint64_t nb) {
    if (na != nb) return false;
    for (uint64_t i = 0; i < na; i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// ---- one shader ------------------------------------------------------------------------------

struct Reading {
    Lexer lx;
    Shader* shader;
};

// Adds "a b" (b may be empty) to the shader's skipped list unless it is there already.
void note_skipped(Shader* s, Token a, const Token* b = nullptr) {
    char entry[48];
    uint64_t n = 0;
    for (uint64_t i = 0; i < a.length && n < 40; i++) entry[n++] = a.start[i];
    if (b && b->length) {
        entry[n++] = ' ';
        for (uint64_t i = 0; i < b->length && n < sizeof entry - 1; i++) entry[n++] = b->start[i];
    }
    char* list = s->skipped;
    uint64_t used = std::strlen(list);
    if (used >= 3 && std::memcmp(list + used - 3, "...", 3) == 0) return;
    for (uint64_t i = 0; i < used;) {
        uint64_t j = i;
        while (j < used && list[j] != ',') j++;
        if (text_equal_nocase(list + i, j - i, entry, n)) return;
        i = j + 2; // ", "
    }
    // Room for ", ..." and the zero byte is always kept.
    const uint64_t separator = used ? 2 : 0;
    if (used + separator + n + 6 <= SHADER_SKIPPED_BYTES) {
        if (separator) std::memcpy(list + used, ", ", 2);
        std::memcpy(list + used + separator, entry, n);
        list[used + separator + n] = 0;
    } else {
        std::memcpy(list + used, used ? ", ..." : "...", used ? 6 : 4);
    }
}

void note_skipped_line(Reading* r, Token keyword) {
    note_skipped(r->shader, keyword);
    lex_skip_line(&r->lx);
}

// A number as the engine's atof reads it (a leading number, what follows ignored), except that
// what is no number, or is NaN, infinite or beyond a float, reads as 0 and is recorded.
float token_number(Token t, uint32_t* dropped) {
    const char* s = t.start;
    const char* e = s + t.length;
    if (s < e && *s == '+') s++;
    double value = 0;
    const std::from_chars_result r = std::from_chars(s, e, value);
    if (r.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > FLT_MAX) {
        *dropped |= SHADER_DROPPED_NUMBER;
        return 0;
    }
    return static_cast<float>(value);
}

// The next number on the line; false (and recorded) when the line has none.
bool read_number(Reading* r, float* out) {
    Token t;
    if (!lex_token(&r->lx, true, &t)) {
        r->shader->dropped |= SHADER_DROPPED_ARGUMENT;
        return false;
    }
    *out = token_number(t, &r->shader->dropped);
    return true;
}

bool read_numbers(Reading* r, float* out, int count) {
    for (int i = 0; i < count; i++)
        if (!read_number(r, &out[i])) return false;
    return true;
}

// ( a b c ), the parentheses as tokens of their own.
bool read_vector(Reading* r, float* out) {
    Token t;
    if (!lex_token(&r->lx, true, &t) || !is(t, "(") || !read_numbers(r, out, 3) || !lex_token(&r->lx, true, &t) ||
        !is(t, ")")) {
        r->shader->dropped |= SHADER_DROPPED_ARGUMENT;
        return false;
    }
    return true;
}

// <func> <base> <amplitude> <phase> <frequency>. An unknown function is read as a sine, as the
// engine reads it. False when the line ends early; what was read is kept.
bool read_wave(Reading* r, ShaderWave* w) {
    Token f;
    if (!lex_token(&r->lx, true, &f)) {
        r->shader->dropped |= SHADER_DROPPED_ARGUMENT;
        return false;
    }
    if (is(f, "sin")) w->func = SHADER_WAVE_SIN;
    else if (is(f, "square")) w->func = SHADER_WAVE_SQUARE;
    else if (is(f, "triangle")) w->func = SHADER_WAVE_TRIANGLE;
    else if (is(f, "sawtooth")) w->func = SHADER_WAVE_SAWTOOTH;
    else if (is(f, "inversesawtooth")) w->func = SHADER_WAVE_INVERSE_SAWTOOTH;
    else if (is(f, "noise")) w->func = SHADER_WAVE_NOISE;
    else {
        const Token word{"wave", 4, false};
        note_skipped(r->shader, word, &f);
        w->func = SHADER_WAVE_SIN;
    }
    return read_number(r, &w->base) && read_number(r, &w->amplitude) && read_number(r, &w->phase) &&
           read_number(r, &w->frequency);
}

// The factors the engine accepts, and on which side of blendFunc.
struct BlendName {
    std::string_view name; // lower case
    ShaderBlendFactor factor;
    bool source, destination;
};

constexpr BlendName blend_names[] = {
    {"gl_one", SHADER_GL_ONE, true, true},
    {"gl_zero", SHADER_GL_ZERO, true, true},
    {"gl_dst_color", SHADER_GL_DST_COLOR, true, false},
    {"gl_one_minus_dst_color", SHADER_GL_ONE_MINUS_DST_COLOR, true, false},
    {"gl_src_alpha", SHADER_GL_SRC_ALPHA, true, true},
    {"gl_one_minus_src_alpha", SHADER_GL_ONE_MINUS_SRC_ALPHA, true, true},
    {"gl_dst_alpha", SHADER_GL_DST_ALPHA, true, true},
    {"gl_one_minus_dst_alpha", SHADER_GL_ONE_MINUS_DST_ALPHA, true, true},
    {"gl_src_alpha_saturate", SHADER_GL_SRC_ALPHA_SATURATE, true, false},
    {"gl_src_color", SHADER_GL_SRC_COLOR, false, true},
    {"gl_one_minus_src_color", SHADER_GL_ONE_MINUS_SRC_COLOR, false, true},
};

bool blend_factor(Token t, bool source, ShaderBlendFactor* f) {
    for (const BlendName& b : blend_names)
        if ((source ? b.source : b.destination) && text_equal_nocase(t.start, t.length, b.name.data(), b.name.size())) {
            *f = b.factor;
            return true;
        }
    return false;
}

uint8_t color_byte(float v) {
    const float c = 255 * v;
    return c <= 0 ? 0 : c >= 255 ? 255 : static_cast<uint8_t>(c);
}

void stage_image(ShaderStage* st, Token name, bool clamp) {
    st->clamp = clamp;
    st->animated = false;
    st->image_count = 1;
    st->images[0] = ShaderText{name.start, name.length};
    if (name.length && name.start[0] == '$') {
        st->image_kind = is(name, "$whiteimage") ? SHADER_IMAGE_WHITE
                         : is(name, "$lightmap") ? SHADER_IMAGE_LIGHTMAP
                                                 : SHADER_IMAGE_ENGINE;
    } else {
        st->image_kind = SHADER_IMAGE_FILE;
    }
}

void read_tcmod(Reading* r, ShaderStage* st, Token keyword) {
    Token kind;
    if (!lex_token(&r->lx, true, &kind)) {
        r->shader->dropped |= SHADER_DROPPED_ARGUMENT;
        return;
    }
    ShaderTcMod m{};
    bool complete = false;
    if (is(kind, "scroll")) {
        m.kind = SHADER_TCMOD_SCROLL;
        complete = read_numbers(r, m.scroll, 2);
    } else if (is(kind, "scale")) {
        m.kind = SHADER_TCMOD_SCALE;
        complete = read_numbers(r, m.scale, 2);
    } else if (is(kind, "rotate")) {
        m.kind = SHADER_TCMOD_ROTATE;
        complete = read_number(r, &m.rotate_speed);
    } else if (is(kind, "turb")) {
        m.kind = SHADER_TCMOD_TURB;
        m.wave.func = SHADER_WAVE_SIN;
        complete = read_number(r, &m.wave.base) && read_number(r, &m.wave.amplitude) && read_number(r, &m.wave.phase) &&
                   read_number(r, &m.wave.frequency);
    } else if (is(kind, "stretch")) {
        m.kind = SHADER_TCMOD_STRETCH;
        complete = read_wave(r, &m.wave);
    } else if (is(kind, "transform")) {
        m.kind = SHADER_TCMOD_TRANSFORM;
        complete = read_number(r, &m.matrix[0][0]) && read_number(r, &m.matrix[0][1]) &&
                   read_number(r, &m.matrix[1][0]) && read_number(r, &m.matrix[1][1]) &&
                   read_numbers(r, m.translate, 2);
    } else {
        note_skipped(r->shader, keyword, &kind); // entityTranslate and the unknown ones
    }
    if (complete) {
        if (st->tcmod_count < SHADER_MAX_TCMODS) st->tcmods[st->tcmod_count++] = m;
        else r->shader->dropped |= SHADER_DROPPED_TCMODS;
    }
    lex_skip_line(&r->lx); // the engine reads a tcMod's whole line
}

// Passes over a braced block whose '{' was just read.
void skip_block(Reading* r) {
    int64_t depth = 1;
    Token t;
    while (depth > 0 && lex_token(&r->lx, false, &t))
        if (t.brace) depth += t.start[0] == '{' ? 1 : -1;
    if (depth > 0) r->shader->dropped |= SHADER_DROPPED_UNTERMINATED;
}

// A stage whose '{' was just read, up to its '}'. False when the script ended inside it.
bool read_stage(Reading* r, ShaderStage* st) {
    *st = ShaderStage{};
    st->depth_write = true;
    bool rgb_written = false, depth_written = false, blend_written = false;
    Shader* sh = r->shader;
    for (;;) {
        Token t;
        if (!lex_token(&r->lx, false, &t)) {
            sh->dropped |= SHADER_DROPPED_UNTERMINATED;
            return false;
        }
        if (t.brace) {
            if (t.start[0] == '}') break;
            sh->dropped |= SHADER_DROPPED_BRACES;
            skip_block(r);
            continue;
        }
        Token a;
        if (is(t, "map") || is(t, "clampmap")) {
            if (lex_token(&r->lx, true, &a)) stage_image(st, a, is(t, "clampmap"));
            else sh->dropped |= SHADER_DROPPED_ARGUMENT;
        } else if (is(t, "animmap")) {
            float frequency = 0;
            if (!read_number(r, &frequency)) continue;
            int32_t count = 0;
            while (lex_token(&r->lx, true, &a)) {
                if (count < SHADER_MAX_ANIM_IMAGES) st->images[count++] = ShaderText{a.start, a.length};
                else sh->dropped |= SHADER_DROPPED_ANIM_IMAGES;
            }
            if (count == 0) {
                sh->dropped |= SHADER_DROPPED_ARGUMENT;
                continue;
            }
            st->image_kind = SHADER_IMAGE_FILE;
            st->clamp = false;
            st->animated = true;
            st->image_count = count;
            st->anim_frequency = frequency;
        } else if (is(t, "blendfunc")) {
            if (!lex_token(&r->lx, true, &a)) {
                sh->dropped |= SHADER_DROPPED_ARGUMENT;
                continue;
            }
            ShaderBlendFactor src = SHADER_GL_ONE, dst = SHADER_GL_ONE;
            if (is(a, "add")) {
                src = SHADER_GL_ONE, dst = SHADER_GL_ONE;
            } else if (is(a, "filter")) {
                src = SHADER_GL_DST_COLOR, dst = SHADER_GL_ZERO;
            } else if (is(a, "blend")) {
                src = SHADER_GL_SRC_ALPHA, dst = SHADER_GL_ONE_MINUS_SRC_ALPHA;
            } else {
                // An unknown factor is GL_ONE, as the engine substitutes it.
                if (!blend_factor(a, true, &src)) note_skipped(sh, t, &a);
                Token b;
                if (!lex_token(&r->lx, true, &b)) {
                    sh->dropped |= SHADER_DROPPED_ARGUMENT;
                    continue;
                }
                if (!blend_factor(b, false, &dst)) note_skipped(sh, t, &b);
            }
            st->blend = true;
            st->src_blend = src;
            st->dst_blend = dst;
            blend_written = true;
            if (!depth_written) st->depth_write = false;
        } else if (is(t, "alphafunc")) {
            if (!lex_token(&r->lx, true, &a)) sh->dropped |= SHADER_DROPPED_ARGUMENT;
            else if (is(a, "gt0")) st->alpha_func = SHADER_ALPHA_GT0;
            else if (is(a, "lt128")) st->alpha_func = SHADER_ALPHA_LT128;
            else if (is(a, "ge128")) st->alpha_func = SHADER_ALPHA_GE128;
            else note_skipped(sh, t, &a);
        } else if (is(t, "depthfunc")) {
            if (!lex_token(&r->lx, true, &a)) sh->dropped |= SHADER_DROPPED_ARGUMENT;
            else if (is(a, "lequal")) st->depth_func = SHADER_DEPTH_LEQUAL;
            else if (is(a, "equal")) st->depth_func = SHADER_DEPTH_EQUAL;
            else note_skipped(sh, t, &a);
        } else if (is(t, "depthwrite")) {
            st->depth_write = true;
            depth_written = true;
        } else if (is(t, "rgbgen")) {
            if (!lex_token(&r->lx, true, &a)) {
                sh->dropped |= SHADER_DROPPED_ARGUMENT;
                continue;
            }
            rgb_written = true;
            if (is(a, "identity")) st->rgb_gen = SHADER_RGB_IDENTITY;
            else if (is(a, "identitylighting")) st->rgb_gen = SHADER_RGB_IDENTITY_LIGHTING;
            else if (is(a, "exactvertex")) st->rgb_gen = SHADER_RGB_EXACT_VERTEX;
            else if (is(a, "oneminusvertex")) st->rgb_gen = SHADER_RGB_ONE_MINUS_VERTEX;
            else if (is(a, "lightingdiffuse")) st->rgb_gen = SHADER_RGB_LIGHTING_DIFFUSE;
            else if (is(a, "entity")) st->rgb_gen = SHADER_RGB_ENTITY;
            else if (is(a, "oneminusentity")) st->rgb_gen = SHADER_RGB_ONE_MINUS_ENTITY;
            else if (is(a, "vertex")) {
                st->rgb_gen = SHADER_RGB_VERTEX;
                // The engine lets rgbGen vertex bring the vertex alpha along.
                if (st->alpha_gen == SHADER_ALPHA_GEN_IDENTITY) st->alpha_gen = SHADER_ALPHA_GEN_VERTEX;
            } else if (is(a, "wave")) {
                st->rgb_gen = SHADER_RGB_WAVE;
                read_wave(r, &st->rgb_wave);
            } else if (is(a, "const")) {
                // Black when the vector cannot be read, as in the engine.
                st->rgb_gen = SHADER_RGB_CONST;
                float c[3] = {0, 0, 0};
                if (!read_vector(r, c)) c[0] = c[1] = c[2] = 0;
                for (int i = 0; i < 3; i++) st->color[i] = color_byte(c[i]);
            } else {
                rgb_written = false;
                note_skipped(sh, t, &a);
            }
        } else if (is(t, "alphagen")) {
            if (!lex_token(&r->lx, true, &a)) sh->dropped |= SHADER_DROPPED_ARGUMENT;
            else if (is(a, "identity")) st->alpha_gen = SHADER_ALPHA_GEN_IDENTITY;
            else if (is(a, "vertex")) st->alpha_gen = SHADER_ALPHA_GEN_VERTEX;
            else if (is(a, "oneminusvertex")) st->alpha_gen = SHADER_ALPHA_GEN_ONE_MINUS_VERTEX;
            else if (is(a, "entity")) st->alpha_gen = SHADER_ALPHA_GEN_ENTITY;
            else if (is(a, "oneminusentity")) st->alpha_gen = SHADER_ALPHA_GEN_ONE_MINUS_ENTITY;
            else if (is(a, "wave")) {
                st->alpha_gen = SHADER_ALPHA_GEN_WAVE;
                read_wave(r, &st->alpha_wave);
            } else if (is(a, "const")) {
                float v = 0;
                st->alpha_gen = SHADER_ALPHA_GEN_CONST;
                if (read_number(r, &v)) st->color[3] = color_byte(v);
            } else {
                note_skipped(sh, t, &a); // lightingSpecular, portal and the unknown ones
                if (is(a, "portal")) lex_token(&r->lx, true, &a); // its range
            }
        } else if (is(t, "tcgen") || is(t, "texgen")) {
            if (!lex_token(&r->lx, true, &a)) sh->dropped |= SHADER_DROPPED_ARGUMENT;
            else if (is(a, "environment")) st->tc_gen = SHADER_TCGEN_ENVIRONMENT;
            else if (is(a, "base") || is(a, "texture")) st->tc_gen = SHADER_TCGEN_BASE;
            else if (is(a, "vector")) {
                if (read_vector(r, st->tc_vectors[0]) && read_vector(r, st->tc_vectors[1]))
                    st->tc_gen = SHADER_TCGEN_VECTOR;
            } else {
                note_skipped(sh, t, &a); // lightmap: models have none
            }
        } else if (is(t, "tcmod")) {
            read_tcmod(r, st, t);
        } else if (is(t, "detail")) {
            st->detail = true;
        } else {
            note_skipped_line(r, t); // videoMap and the unknown ones
        }
    }
    // The engine's resolutions: GL_ONE GL_ZERO is no blending (and writes depth again), and an
    // unwritten rgbGen is identityLighting for the blends that add or mix, identity otherwise.
    if (!rgb_written) {
        const bool lit = !blend_written || st->src_blend == SHADER_GL_ONE || st->src_blend == SHADER_GL_SRC_ALPHA;
        st->rgb_gen = lit ? SHADER_RGB_IDENTITY_LIGHTING : SHADER_RGB_IDENTITY;
    }
    if (st->blend && st->src_blend == SHADER_GL_ONE && st->dst_blend == SHADER_GL_ZERO) {
        st->blend = false;
        st->depth_write = true;
    }
    if (st->image_kind == SHADER_IMAGE_NONE) st->image_count = 0;
    return true;
}

void read_deform(Reading* r, Token keyword) {
    Shader* sh = r->shader;
    Token kind;
    if (!lex_token(&r->lx, true, &kind)) {
        sh->dropped |= SHADER_DROPPED_ARGUMENT;
        return;
    }
    ShaderDeform d{};
    bool keep = false;
    if (is(kind, "wave")) {
        float div = 0;
        if (read_number(r, &div)) {
            d.kind = SHADER_DEFORM_WAVE;
            d.spread = div != 0 ? 1.0f / div : 100.0f;
            read_wave(r, &d.wave);
            keep = true;
        }
    } else if (is(kind, "normal")) {
        d.kind = SHADER_DEFORM_NORMAL;
        keep = read_number(r, &d.wave.amplitude) && read_number(r, &d.wave.frequency);
    } else if (is(kind, "bulge")) {
        d.kind = SHADER_DEFORM_BULGE;
        keep = read_number(r, &d.bulge_width) && read_number(r, &d.bulge_height) && read_number(r, &d.bulge_speed);
    } else if (is(kind, "move")) {
        if (read_numbers(r, d.move, 3)) {
            d.kind = SHADER_DEFORM_MOVE;
            read_wave(r, &d.wave);
            keep = true;
        }
    } else if (is(kind, "autosprite")) {
        d.kind = SHADER_DEFORM_AUTOSPRITE;
        keep = true;
    } else if (is(kind, "autosprite2")) {
        d.kind = SHADER_DEFORM_AUTOSPRITE2;
        keep = true;
    } else {
        note_skipped(sh, keyword, &kind); // projectionShadow, text0..7 and the unknown ones
    }
    if (keep) {
        if (sh->deform_count < SHADER_MAX_DEFORMS) sh->deforms[sh->deform_count++] = d;
        else sh->dropped |= SHADER_DROPPED_DEFORMS;
    }
    lex_skip_line(&r->lx);
}

struct SurfaceParm {
    std::string_view name;
    uint32_t flag;
};

constexpr SurfaceParm surface_parms[] = {
    {"nodraw", SHADER_SURF_NODRAW},     {"trans", SHADER_SURF_TRANS},     {"nolightmap", SHADER_SURF_NOLIGHTMAP},
    {"nonsolid", SHADER_SURF_NONSOLID}, {"sky", SHADER_SURF_SKY},         {"fog", SHADER_SURF_FOG},
    {"alphashadow", SHADER_SURF_ALPHASHADOW}, {"nomarks", SHADER_SURF_NOMARKS},
};

void read_sort(Reading* r) {
    Shader* sh = r->shader;
    Token a;
    if (!lex_token(&r->lx, true, &a)) {
        sh->dropped |= SHADER_DROPPED_ARGUMENT;
        return;
    }
    float sort;
    if (is(a, "portal")) sort = SHADER_SORT_PORTAL;
    else if (is(a, "sky")) sort = SHADER_SORT_ENVIRONMENT;
    else if (is(a, "opaque")) sort = SHADER_SORT_OPAQUE;
    else if (is(a, "decal")) sort = SHADER_SORT_DECAL;
    else if (is(a, "seethrough")) sort = SHADER_SORT_SEE_THROUGH;
    else if (is(a, "banner")) sort = SHADER_SORT_BANNER;
    else if (is(a, "additive")) sort = SHADER_SORT_BLEND1;
    else if (is(a, "nearest")) sort = SHADER_SORT_NEAREST;
    else if (is(a, "underwater")) sort = SHADER_SORT_UNDERWATER;
    else sort = token_number(a, &sh->dropped);
    // 0 is the engine's "no sort": the default is worked out at the end.
    sh->sort = sort;
    sh->sort_explicit = sort != 0;
}

// The body of a shader whose '{' was just read.
void read_body(Reading* r, ShaderStage* stages) {
    Shader* sh = r->shader;
    for (;;) {
        Token t;
        if (!lex_token(&r->lx, false, &t)) {
            sh->dropped |= SHADER_DROPPED_UNTERMINATED;
            break;
        }
        if (t.brace) {
            if (t.start[0] == '}') break;
            ShaderStage extra;
            const bool inside = sh->stage_count < SHADER_MAX_STAGES;
            if (!inside) sh->dropped |= SHADER_DROPPED_STAGES;
            const bool closed = read_stage(r, inside ? &stages[sh->stage_count] : &extra);
            if (inside) sh->stage_count++;
            if (!closed) break;
            continue;
        }
        Token a;
        if (is(t, "cull")) {
            if (!lex_token(&r->lx, true, &a)) sh->dropped |= SHADER_DROPPED_ARGUMENT;
            else if (is(a, "none") || is(a, "twosided") || is(a, "disable")) sh->cull = SHADER_CULL_NONE;
            else if (is(a, "back") || is(a, "backside") || is(a, "backsided")) sh->cull = SHADER_CULL_BACK;
            else if (is(a, "front") || is(a, "frontside") || is(a, "frontsided")) sh->cull = SHADER_CULL_FRONT;
            else note_skipped(sh, t, &a);
        } else if (is(t, "deformvertexes")) {
            read_deform(r, t);
        } else if (is(t, "sort")) {
            read_sort(r);
        } else if (is(t, "portal")) {
            sh->sort = SHADER_SORT_PORTAL;
            sh->sort_explicit = true;
        } else if (is(t, "nomipmaps")) {
            sh->no_mipmaps = sh->no_picmip = true;
        } else if (is(t, "nopicmip")) {
            sh->no_picmip = true;
        } else if (is(t, "polygonoffset")) {
            sh->polygon_offset = true;
        } else if (is(t, "surfaceparm")) {
            if (!lex_token(&r->lx, true, &a)) {
                sh->dropped |= SHADER_DROPPED_ARGUMENT;
                continue;
            }
            for (const SurfaceParm& p : surface_parms)
                if (text_equal_nocase(a.start, a.length, p.name.data(), p.name.size())) sh->surface_flags |= p.flag;
        } else if (is(t, "skyparms")) {
            sh->sky = true;
            note_skipped_line(r, t);
        } else if (is(t, "fogparms")) {
            note_skipped_line(r, t);
        } else if (starts_with(t, "qer") || starts_with(t, "q3map") || is(t, "tesssize")) {
            lex_skip_line(&r->lx); // for the editor and the map compiler
        } else if (is(t, "light")) {
            lex_token(&r->lx, true, &a); // the map compiler's flare value
        } else if (is(t, "entitymergable")) {
            // batching across entities only
        } else if (is(t, "clamptime")) {
            float v = 0;
            if (read_number(r, &v)) sh->clamp_time = v;
        } else {
            note_skipped_line(r, t);
        }
    }
    if (!sh->sort_explicit) sh->sort = shader_default_sort(sh);
}

void begin_shader(Shader* shader, ShaderStage* stages) {
    *shader = Shader{};
    shader->stages = stages;
    shader->cull = SHADER_CULL_FRONT;
}

// Passes over stray words and braces up to the next shader's name and the '{' after it. False at
// the end of the script.
bool find_shader_name(Lexer* lx, Token* name, int32_t* stray) {
    Token t;
    bool have_name = false;
    for (;;) {
        if (!lex_token(lx, false, &t)) {
            if (have_name) (*stray)++;
            return false;
        }
        if (!t.brace) {
            if (have_name) (*stray)++;
            *name = t;
            have_name = true;
        } else if (t.start[0] == '{' && have_name) {
            return true;
        } else {
            // A brace without a name: what follows is read as names again.
            if (have_name) (*stray)++;
            (*stray)++;
            have_name = false;
        }
    }
}

// ---- the scan --------------------------------------------------------------------------------

// The scan of a body looks only at braces, quoted tokens and comments, as the lexer reads them: a
// quote or a '/' inside a word belongs to the word. Everything else is passed over in runs.
struct BodyScan {
    int64_t depth;           // braces open
    int64_t stages;          // blocks opened in the body itself
    bool nested;             // a block was opened inside a stage
    const char* token_start; // where a quoted token or a comment ended: a token may start here
};

// A brace the runs stopped at; true when it closes the body.
inline bool scan_brace(BodyScan* s, bool open) {
    s->stages += open && s->depth == 1;
    s->nested |= open && s->depth == 2;
    s->depth += open ? 1 : -1;
    return s->depth == 0;
}

// A quote, or a '/' before '/' or '*', that the runs stopped at: returns where they go on, just
// after it inside a word, else after the quoted token or comment it starts.
const char* scan_quote_or_comment(BodyScan* s, const char* at, const char* end) {
    if (at != s->token_start && !(char_class(at[-1]) & CHAR_ENDS_WORD)) return at + 1;
    const char* next;
    if (*at == '"') {
        const char* close = quote_end(at + 1, end);
        next = close < end ? close + 1 : end;
    } else {
        next = at[1] == '/' ? line_end(at + 2, end) : block_comment_end(at + 2, end);
    }
    s->token_start = next;
    return next;
}

// What read_body and read_stage record from the braces of a body scanned so far.
uint32_t scan_losses(const BodyScan& s) {
    uint32_t losses = 0;
    if (s.stages > SHADER_MAX_STAGES) losses |= SHADER_DROPPED_STAGES;
    if (s.nested) losses |= SHADER_DROPPED_BRACES;
    return losses;
}

#if defined(__SSE2__)
// Bit i set where byte i of the 16 at p is one the runs stop at; the byte after them is read too.
inline uint64_t scan_stops16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i comment = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')),
                                          _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('/')),
                                                       _mm_cmpeq_epi8(next, _mm_set1_epi8('*'))));
    const __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}')));
    const __m128i stops = _mm_or_si128(_mm_or_si128(braces, _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))), comment);
    return static_cast<uint16_t>(_mm_movemask_epi8(stops));
}

// The same for the 64 bytes at p (65 are read).
inline uint64_t scan_stops64(const char* p) {
    return scan_stops16(p) | scan_stops16(p + 16) << 16 | scan_stops16(p + 32) << 32 | scan_stops16(p + 48) << 48;
}
#endif

// The braces of a body whose '{' ends just before p: returns what follows its closing '}' (the
// end of the script when it has none), and adds to *dropped the losses that read_body and
// read_stage would record from the braces alone. Sixty-four bytes at a time with SSE2; one at a
// time through the byte classes for the last bytes, and where SSE2 is not there.
const char* scan_body(const char* p, const char* end, uint32_t* dropped) {
    BodyScan s{1, 0, false, p};
#if defined(__SSE2__)
    while (end - p > 64) {
        const char* next = p + 64;
        for (uint64_t stops = scan_stops64(p); stops;) {
            const char* at = p + __builtin_ctzll(stops);
            stops &= stops - 1;
            if (*at == '{' || *at == '}') {
                if (!scan_brace(&s, *at == '{')) continue;
                *dropped |= scan_losses(s);
                return at + 1;
            }
            // Past a quoted token or a comment, the bits it covers are not stops: within these 64
            // bytes they are cleared, beyond them the runs start again where it ends.
            const char* after = scan_quote_or_comment(&s, at, end);
            if (after - p < 64) {
                stops &= ~0ull << (after - p);
            } else {
                next = after;
                break;
            }
        }
        p = next;
    }
#endif
    while (p < end) {
        const char* at = p++;
        if (!(char_class(*at) & CHAR_SCAN_STOP)) continue;
        if (*at == '{' || *at == '}') {
            if (!scan_brace(&s, *at == '{')) continue;
            *dropped |= scan_losses(s);
            return at + 1;
        }
        if (*at == '"' || (at + 1 < end && (at[1] == '/' || at[1] == '*'))) p = scan_quote_or_comment(&s, at, end);
    }
    *dropped |= scan_losses(s) | SHADER_DROPPED_UNTERMINATED;
    return end;
}

// ---- the set ---------------------------------------------------------------------------------

// Eight bytes with their letters A to Z made lower case, all at once.
uint64_t fold_case8(uint64_t x) {
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x80 * ones;
    const uint64_t low7 = x & ~high;
    const uint64_t from_a = low7 + (0x80 - 'A') * ones;    // high bit: the byte is 'A' or above
    const uint64_t past_z = low7 + (0x80 - 'Z' - 1) * ones; // high bit: above 'Z'
    return x | ((from_a & ~past_z & ~x & high) >> 2);      // 0x20 into each capital
}

// The hash of a name, letter case aside, eight bytes at a time (a game's names are long paths);
// the last eight bytes are read as one word, overlapping the one before.
uint32_t name_hash(const char* s, uint64_t n) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = n * k;
    auto mix = [&](uint64_t w) {
        h = (h ^ fold_case8(w)) * k;
        h ^= h >> 32; // the product's high half, where every bit of the word has reached, down again
    };
    uint64_t w = 0;
    if (n < 8) {
        for (uint64_t i = 0; i < n; i++) w |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
        mix(w);
    } else {
        for (uint64_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&w, s + i, 8);
            mix(w);
        }
        std::memcpy(&w, s + n - 8, 8);
        mix(w);
    }
    // Every bit of the name into the low bits, which pick the slot.
    h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// A doubled copy of an array of `used` elements of `size` bytes, with room for `want`.
template <typename T>
bool grow(T** items, int64_t used, int64_t* capacity, int64_t want) {
    if (want <= *capacity) return true;
    int64_t n = *capacity ? *capacity * 2 : 16;
    while (n < want) n *= 2;
    T* bigger = static_cast<T*>(mem_alloc(static_cast<uint64_t>(n) * sizeof(T)));
    if (!bigger) return false;
    if (used) std::memcpy(bigger, *items, static_cast<uint64_t>(used) * sizeof(T));
    mem_free(*items);
    *items = bigger;
    *capacity = n;
    return true;
}

ShaderSetEntry& entry_at(const ShaderSet* set, uint32_t n) {
    return set->chunks[n / SHADER_SET_CHUNK][n % SHADER_SET_CHUNK];
}

// The script of entry n: the last part whose first entry is not after it.
const ShaderSetPart& part_of(const ShaderSet* set, uint32_t n) {
    int32_t lo = 0, hi = set->part_count - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (static_cast<uint32_t>(set->parts[mid].first) <= n) lo = mid;
        else hi = mid - 1;
    }
    return set->parts[lo];
}

const char* entry_name(const ShaderSet* set, uint32_t n) { return part_of(set, n).text + entry_at(set, n).name_offset; }

// Room for one more entry: a new block when the last one is full.
bool entry_room(ShaderSet* set) {
    if (set->shader_count >= (1 << 30)) return false;
    if (set->shader_count < set->chunk_count * SHADER_SET_CHUNK) return true;
    int64_t capacity = set->chunk_capacity;
    if (!grow(&set->chunks, set->chunk_count, &capacity, set->chunk_count + 1)) return false;
    set->chunk_capacity = static_cast<int32_t>(capacity);
    ShaderSetEntry* block = static_cast<ShaderSetEntry*>(mem_alloc(SHADER_SET_CHUNK * sizeof(ShaderSetEntry)));
    if (!block) return false;
    set->chunks[set->chunk_count++] = block;
    return true;
}

// Frees the blocks that the first `entries` entries do not need.
void entry_blocks_trim(ShaderSet* set, int32_t entries) {
    const int32_t keep = (entries + SHADER_SET_CHUNK - 1) / SHADER_SET_CHUNK;
    while (set->chunk_count > keep) mem_free(set->chunks[--set->chunk_count]);
    if (!set->chunk_count) {
        mem_free(set->chunks);
        set->chunks = nullptr;
        set->chunk_capacity = 0;
    }
}

// Puts entry n into a table under its name, unless an entry before it has that name.
void index_insert(const ShaderSet* set, ShaderSetSlot* slots, uint32_t size, uint32_t n) {
    const ShaderSetEntry& e = entry_at(set, n);
    const uint32_t mask = size - 1;
    for (uint32_t i = e.hash & mask;; i = (i + 1) & mask) {
        ShaderSetSlot& slot = slots[i];
        if (!slot.entry) {
            slot = ShaderSetSlot{e.hash, n + 1};
            return;
        }
        const uint32_t other = slot.entry - 1;
        if (slot.hash == e.hash && text_equal_nocase(entry_name(set, other), entry_at(set, other).name_length,
                                                     entry_name(set, n), e.name_length))
            return;
    }
}

// Brings the index up to every entry added: the table is made at the first find after names were
// added (so a game's scripts, added one after another, fill it once), in a larger table when it
// would be half full. The names go in in the order added, so a name keeps its first definition.
// False when memory ran out (the index is as it was).
bool index_update(const ShaderSet* set) {
    ShaderSetIndex* ix = set->index;
    if (!ix || ix->covered == set->shader_count) return ix != nullptr;
    const uint64_t want = static_cast<uint64_t>(set->shader_count) * 2 + 1;
    if (want > ix->size) {
        uint64_t size = 64;
        while (size < want) size *= 2;
        ShaderSetSlot* table = static_cast<ShaderSetSlot*>(mem_calloc(size, sizeof(ShaderSetSlot)));
        if (!table) return false;
        const uint32_t mask = static_cast<uint32_t>(size) - 1;
        for (uint32_t i = 0; i < ix->size; i++) {
            if (!ix->slots[i].entry) continue;
            uint32_t k = ix->slots[i].hash & mask;
            while (table[k].entry) k = (k + 1) & mask;
            table[k] = ix->slots[i];
        }
        mem_free(ix->slots);
        ix->slots = table;
        ix->size = static_cast<uint32_t>(size);
    }
    for (int32_t n = ix->covered; n < set->shader_count; n++)
        index_insert(set, ix->slots, ix->size, static_cast<uint32_t>(n));
    ix->covered = set->shader_count;
    return true;
}

// The number of the entry of that name, letter case aside; -1 when none.
int64_t index_find(const ShaderSet* set, const char* name, uint64_t length) {
    const ShaderSetIndex* ix = set->index;
    if (!ix->size) return -1; // every script added so far was empty
    const uint32_t mask = ix->size - 1, hash = name_hash(name, length);
    for (uint32_t i = hash & mask; ix->slots[i].entry; i = (i + 1) & mask) {
        const uint32_t n = ix->slots[i].entry - 1;
        if (ix->slots[i].hash == hash &&
            text_equal_nocase(entry_name(set, n), entry_at(set, n).name_length, name, length))
            return n;
    }
    return -1;
}

// Scans a script into the set, which owns `text` from here on: kept while a shader of it is in
// the set, freed when the add fails or the script holds no shader.
bool set_add_owned(ShaderSet* set, char* text, uint64_t size, ShaderSetAdd* result) {
    *result = ShaderSetAdd{};
    int64_t part_capacity = set->part_capacity;
    // Offsets into a part are 32 bits; mem_alloc never gives a block that large.
    bool ok = size <= UINT32_MAX && grow(&set->parts, set->part_count, &part_capacity, set->part_count + 1);
    if (ok) set->part_capacity = static_cast<int32_t>(part_capacity);
    if (ok && !set->index) {
        set->index = static_cast<ShaderSetIndex*>(mem_calloc(1, sizeof(ShaderSetIndex)));
        ok = set->index != nullptr;
    }
    const int32_t first = set->shader_count;
    const char* pos = text;
    const char* end = text ? text + size : nullptr;
    ShaderSpan span;
    int32_t with_problems = 0, stray = 0;
    while (ok && shader_scan_next(&pos, end, &span, &stray)) {
        ok = entry_room(set);
        if (!ok) break;
        // The name's hash now, while its bytes are at hand; the index is filled from the hashes.
        entry_at(set, static_cast<uint32_t>(set->shader_count++)) =
            ShaderSetEntry{nullptr, name_hash(span.name.start, span.name.length),
                           static_cast<uint32_t>(span.name.start - text), static_cast<uint32_t>(span.name.length),
                           static_cast<uint32_t>(span.body - text)};
        if (span.dropped) with_problems++;
    }
    if (!ok) {
        set->shader_count = first;
        entry_blocks_trim(set, first);
        if (!first) {
            mem_free(set->index);
            set->index = nullptr;
        }
        mem_free(text);
        return false;
    }
    const int32_t count = set->shader_count - first;
    if (count) set->parts[set->part_count++] = ShaderSetPart{text, size, first};
    else mem_free(text);
    *result = ShaderSetAdd{true, count, with_problems, stray};
    return true;
}

void copy_text(ShaderText* t, char* pool, uint64_t* used) {
    if (!t->start) return;
    std::memcpy(pool + *used, t->start, t->length);
    pool[*used + t->length] = 0;
    t->start = pool + *used;
    *used += t->length + 1;
}

// An entry's shader read into one block of its own: the Shader, its stages, then its name and
// image names copied, each followed by a zero byte. Null when memory ran out.
Shader* read_entry(const ShaderSet* set, uint32_t n) {
    const ShaderSetEntry* e = &entry_at(set, n);
    const ShaderSetPart& part = part_of(set, n);
    Shader sh;
    ShaderStage stages[SHADER_MAX_STAGES];
    begin_shader(&sh, stages);
    sh.name = ShaderText{part.text + e->name_offset, e->name_length};
    Reading r{Lexer{part.text + e->body_offset, part.text + part.size}, &sh};
    read_body(&r, stages);
    uint64_t text_bytes = sh.name.length + 1;
    for (int32_t s = 0; s < sh.stage_count; s++)
        for (int32_t k = 0; k < stages[s].image_count; k++) text_bytes += stages[s].images[k].length + 1;
    const uint64_t stage_bytes = static_cast<uint64_t>(sh.stage_count) * sizeof(ShaderStage);
    char* block = static_cast<char*>(mem_alloc(sizeof(Shader) + stage_bytes + text_bytes));
    if (!block) return nullptr;
    Shader* out = reinterpret_cast<Shader*>(block);
    ShaderStage* out_stages = reinterpret_cast<ShaderStage*>(block + sizeof(Shader));
    std::memcpy(out, &sh, sizeof sh);
    if (stage_bytes) std::memcpy(out_stages, stages, stage_bytes);
    out->stages = out_stages;
    char* pool = block + sizeof(Shader) + stage_bytes;
    uint64_t used = 0;
    copy_text(&out->name, pool, &used);
    for (int32_t s = 0; s < out->stage_count; s++)
        for (int32_t k = 0; k < out_stages[s].image_count; k++) copy_text(&out_stages[s].images[k], pool, &used);
    return out;
}

} // namespace

float shader_default_sort(const Shader* shader) {
    if (shader->sky) return SHADER_SORT_ENVIRONMENT;
    if (shader->stage_count == 0) return SHADER_SORT_FOG;
    if (shader->polygon_offset) return SHADER_SORT_DECAL;
    if (shader->stages[0].blend)
        for (int32_t i = 0; i < shader->stage_count; i++) {
            const ShaderStage& st = shader->stages[i];
            if (st.image_kind == SHADER_IMAGE_NONE || !st.blend) continue;
            return st.depth_write ? SHADER_SORT_SEE_THROUGH : SHADER_SORT_BLEND0;
        }
    return SHADER_SORT_OPAQUE;
}

bool shader_parse_next(const char** pos, const char* end, Shader* shader, ShaderStage* stages) {
    begin_shader(shader, stages);
    if (!pos || !*pos || !end || *pos >= end) return false;
    Reading r{Lexer{*pos, end}, shader};
    Token name;
    int32_t stray = 0;
    if (!find_shader_name(&r.lx, &name, &stray)) {
        *pos = end;
        return false;
    }
    shader->name = ShaderText{name.start, name.length};
    read_body(&r, stages);
    *pos = r.lx.p;
    return true;
}

bool shader_scan_next(const char** pos, const char* end, ShaderSpan* span, int32_t* stray_words) {
    *span = ShaderSpan{};
    int32_t stray = 0;
    if (!pos || !*pos || !end || *pos >= end) return false;
    Lexer lx{*pos, end};
    Token name;
    const bool found = find_shader_name(&lx, &name, &stray);
    if (stray_words) *stray_words += stray;
    if (!found) {
        *pos = end;
        return false;
    }
    span->name = ShaderText{name.start, name.length};
    span->body = lx.p;
    span->end = scan_body(lx.p, end, &span->dropped);
    *pos = span->end;
    return true;
}

ShaderText shader_first_image(const Shader* shader) {
    for (int32_t i = 0; i < shader->stage_count; i++) {
        const ShaderStage& st = shader->stages[i];
        if (st.image_kind == SHADER_IMAGE_FILE && st.image_count > 0 && st.images[0].length &&
            st.images[0].start[0] != '$')
            return st.images[0];
    }
    return ShaderText{nullptr, 0};
}

bool shader_describe_problems(const Shader* shader, char* out, uint64_t out_size) {
    if (!out || out_size == 0) return shader->skipped[0] || shader->dropped;
    out[0] = 0;
    uint64_t used = 0;
    auto add = [&](const char* part) {
        const int n = std::snprintf(out + used, out_size - used, "%s%s", used ? "; " : "", part);
        if (n > 0) used = std::min<uint64_t>(out_size - 1, used + static_cast<uint64_t>(n));
    };
    if (shader->skipped[0]) {
        char part[SHADER_SKIPPED_BYTES + 8];
        std::snprintf(part, sizeof part, "skipped %s", shader->skipped);
        add(part);
    }
    static constexpr struct {
        uint32_t bit;
        const char* text;
    } reasons[] = {
        {SHADER_DROPPED_STAGES, "more than 8 stages"},
        {SHADER_DROPPED_ANIM_IMAGES, "more than 8 animMap images"},
        {SHADER_DROPPED_TCMODS, "more than 4 tcMods in a stage"},
        {SHADER_DROPPED_DEFORMS, "more than 3 deformVertexes"},
        {SHADER_DROPPED_ARGUMENT, "a missing argument"},
        {SHADER_DROPPED_NUMBER, "a bad number read as 0"},
        {SHADER_DROPPED_UNTERMINATED, "no closing brace"},
        {SHADER_DROPPED_BRACES, "a braced block inside a stage"},
    };
    for (const auto& reason : reasons)
        if (shader->dropped & reason.bit) add(reason.text);
    return used > 0;
}

bool shader_set_add(ShaderSet* set, const char* text, uint64_t size, ShaderSetAdd* result) {
    *result = ShaderSetAdd{};
    if (!text || !size) return set_add_owned(set, nullptr, 0, result);
    char* copy = static_cast<char*>(mem_alloc(size));
    if (!copy) return false;
    std::memcpy(copy, text, size);
    return set_add_owned(set, copy, size, result);
}

bool shader_set_add_owned(ShaderSet* set, void* text, uint64_t size, ShaderSetAdd* result) {
    return set_add_owned(set, static_cast<char*>(text), size, result);
}

const Shader* shader_set_find(const ShaderSet* set, const char* name, uint64_t length) {
    if (!set || !name || !index_update(set)) return nullptr;
    int64_t n = index_find(set, name, length);
    for (uint64_t i = length; n < 0 && i-- > 0;) {
        if (name[i] == '/' || name[i] == '\\') break;
        if (name[i] == '.') {
            n = index_find(set, name, i);
            break;
        }
    }
    if (n < 0) return nullptr;
    // The set's index caches the records: the first find of a name reads its shader.
    ShaderSetEntry& e = entry_at(set, static_cast<uint32_t>(n));
    if (!e.shader) e.shader = read_entry(set, static_cast<uint32_t>(n));
    return e.shader;
}

int32_t shader_set_part_of(const ShaderSet* set, const Shader* shader) {
    if (!set || !shader) return -1;
    for (int32_t n = 0; n < set->shader_count; n++)
        if (entry_at(set, static_cast<uint32_t>(n)).shader == shader)
            return static_cast<int32_t>(&part_of(set, static_cast<uint32_t>(n)) - set->parts);
    return -1;
}

void shader_set_free(ShaderSet* set) {
    for (int32_t i = 0; i < set->shader_count; i++) mem_free(entry_at(set, static_cast<uint32_t>(i)).shader);
    for (int32_t i = 0; i < set->part_count; i++) mem_free(set->parts[i].text);
    mem_free(set->parts);
    entry_blocks_trim(set, 0);
    if (set->index) mem_free(set->index->slots);
    mem_free(set->index);
    *set = ShaderSet{};
}

bool shader_next(const char** pos, const char* end, ShaderEntry* entry) {
    *entry = ShaderEntry{};
    Shader shader;
    ShaderStage stages[SHADER_MAX_STAGES];
    if (!shader_parse_next(pos, end, &shader, stages)) return false;
    entry->name = shader.name;
    entry->image = shader_first_image(&shader);
    return true;
}
