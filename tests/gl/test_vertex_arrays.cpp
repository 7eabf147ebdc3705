// Drawing from vertex arrays against the drawing it replaced, one call per vertex, kept here as the
// reference: every sample model and a generated player of real size give the same pixels. Then
// drawing between two frames: the two ends are the frames themselves, and halfway every vertex
// lies at the midpoint. And the frame benchmark's yardstick draws the frame's picture.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "formats/md2_parse.h"
#include "formats/mdl_parse.h"
#include "models/anim.h"
#include "models/md2.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "models/mdl.h"
#include "models/model_open.h"
#include "platform/headless/headless.h"
#include "tests/support/draw_style.h"
#include "tests/support/gl_picture.h"
#include "tests/support/md3_prebuilt.h"
#include "tests/support/real_player.h"
#include "tests/support/temp_dir.h"
#include "textures/texture.h"
#include "viewer/overlay.h"
#include "viewer/render.h"
#include "viewer/viewer_state.h"

namespace {

// SORVA_SAMPLES_DIR comes from the build as a string literal; each case builds its model paths
// from it.
const std::string samples = SORVA_SAMPLES_DIR;
// One size for the headless window, the GL view and every pixel read back. The hand-computed
// window coordinates further down also assume one viewport of exactly W by H.
constexpr int W = 384, H = 441;

// ---- the reference: the drawing as it was, one call per vertex ---------------------------------

void wire_or_white() {
    // Channels are divided by 256, not 255: the fixture's wire colour {256, 200, 120} becomes 1.0,
    // 0.78125 and 0.46875.
    if (viewer.wireframe_on)
        glColor3f(viewer.wire_color.red / 256.0f, viewer.wire_color.green / 256.0f, viewer.wire_color.blue / 256.0f);
    else
        glColor3f(1.0f, 1.0f, 1.0f);
}

// Draws from a model the case parsed for itself and takes only the frame number from the display.
// next_frame and fraction are not read, so this is a fair reference only for a still pose.
void ref_md2(const Md2Model& m, bool normals) {
    wire_or_white();
    // Without this check the frame number would index past m.frames; a pose out of range draws
    // nothing.
    if (display.pose.frame < 0 || display.pose.frame >= m.header.num_frames) return;
    const DecodedVertex* frame = m.frames[display.pose.frame].vertices;
    for (int32_t p = 0; p < m.primitive_count; p++) {
        const Md2Primitive& prim = m.primitives[p];
        // A mode that is neither strip nor fan is drawn as separate triangles.
        glBegin(prim.mode == MD2_PRIM_STRIP ? GL_TRIANGLE_STRIP
                : prim.mode == MD2_PRIM_FAN  ? GL_TRIANGLE_FAN
                                             : GL_TRIANGLES);
        // The corners of all primitives lie in one array, and prim.first is where this primitive's
        // run starts. Each corner has its own s and t and points at a frame vertex that other
        // corners may share.
        const Md2GlVertex* gv = m.gl_vertices + prim.first;
        for (int32_t k = 0; k < prim.count; k++, gv++) {
            const DecodedVertex& v = frame[gv->index];
            glTexCoord2f(gv->s, gv->t);
            // The normal has its axes swapped while the position goes out as stored: a normal of
            // (0, 0, 1) is passed as (0, 1, 0). The green lines below use the same swap.
            glNormal3f(v.nx, v.nz, -v.ny);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }
    if (!normals) return;
    // The green stays current after the last line; the next reference drawing sets its own colour
    // first through wire_or_white.
    glColor3f(0.0f, 1.0f, 0.0f);
    for (int32_t i = 0; i < m.header.num_vertices; i++) {
        const DecodedVertex& v = frame[i];
        glBegin(GL_LINES);
        glVertex3f(v.x, v.y, v.z);
        glVertex3f(v.x + v.nx, v.y + v.nz, v.z - v.ny);
        glEnd();
    }
}

// Like ref_md2 it knows only still poses, but here one index picks both the texture coordinate and
// the position.
void ref_mdl(const MdlModel& m, bool normals) {
    wire_or_white();
    if (display.pose.frame < 0 || display.pose.frame >= m.frame_count) return;
    const DecodedVertex* frame = m.frames[display.pose.frame].vertices;
    const float width = static_cast<float>(m.header.skin_width);
    const float height = static_cast<float>(m.header.skin_height);
    for (int32_t i = 0; i < m.header.num_tris; i++) {
        const MdlTriangle& tri = m.triangles[i];
        glBegin(GL_TRIANGLES);
        for (int32_t index : tri.vertex) {
            const MdlTexCoord& tc = m.tex_coords[index];
            float s = tc.s / width;
            const float t = tc.t / height;
            // A seam vertex is used by front and back triangles with different s, so the shift
            // belongs to the triangle and not to the vertex. With a skin 200 wide, s = 10 gives
            // 0.05 on a front triangle and 0.55 on a back one.
            if (tc.on_seam != 0 && tri.faces_front == 0) s += 0.5f;
            glTexCoord2f(s, t);
            const DecodedVertex& v = frame[index];
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }
    if (!normals) return;
    glColor3f(0.0f, 1.0f, 0.0f);
    for (int32_t i = 0; i < m.header.num_verts; i++) {
        const DecodedVertex& v = frame[i];
        glBegin(GL_LINES);
        glVertex3f(v.x, v.y, v.z);
        // No axis swap here, unlike ref_md2: position and normal share the same axes, and
        // picture() turns the whole model.
        glVertex3f(v.x + v.nx, v.y + v.ny, v.z + v.nz);
        glEnd();
    }
}

// Draws one node's own surfaces in the current matrix; its children are left to ref_md3_tree.
void ref_md3_surfaces(const Md3Node* node) {
    const Md3Model* model = node->file;
    wire_or_white();
    const int32_t slots = md3_surface_slots_in_use();
    for (int32_t i = 0; i < model->num_surfaces; i++) {
        for (int32_t k = 0; k < slots; k++) {
            // Surface numbers in the slots count from 1, hence i + 1. If several slots match, the
            // last one stays bound; if none does, whatever texture was bound before is used.
            const SurfaceSlot* slot = &md3_surface_slots[k];
            if (slot->owner == node && slot->loaded && slot->surface_number == i + 1) texture_bind(&slot->texture);
        }
        const Md3Surface* s = &model->surfaces[i];
        // An empty surface is skipped only after its texture was bound, so it can still change
        // what a later surface without a slot is drawn with.
        if (s->header.num_tris <= 0) continue;
        // Frames lie one after another, num_verts vertices each: with 100 vertices, frame 2 starts
        // at vertex 200. The product is taken in 64 bits so that a large model can't overflow it.
        const Md3Vertex* frame =
            s->vertices + static_cast<int64_t>(md3_surface_frame(s, md3_node_pose(node).frame)) * s->header.num_verts;
        for (int32_t t = 0; t < s->header.num_tris; t++) {
            glBegin(GL_TRIANGLES);
            for (int k = 0; k < 3; k++) {
                const int32_t v = s->triangles[t].index[k];
                glTexCoord2f(s->tex_coords[v].s, s->tex_coords[v].t);
                // Positions are stored in steps of 1/64 unit, so a stored 640 is drawn at 10.0.
                glVertex3f(frame[v].x * (1.0f / 64), frame[v].y * (1.0f / 64), frame[v].z * (1.0f / 64));
            }
            glEnd();
        }
    }
}

// Draws the node first and then its children in tag order. Each child is drawn inside its parent's
// matrix, so a head on a torso on the legs gets both tag transforms.
void ref_md3_tree(const Md3Node* node) {
    const Md3Model* model = node->file;
    ref_md3_surfaces(node);
    for (int32_t i = 0; i < model->num_tags; i++) {
        // children[i] is what hangs at tag i; a tag with nothing attached is null and is passed
        // over.
        if (!node->children[i]) continue;
        float m[16];
        // Tags are stored frame by frame: with 2 tags per frame, tag 1 of frame 3 is entry 3 * 2 +
        // 1 = 7. The frame is used alone, with no blending.
        md3_tag_matrix(&model->tags[md3_node_pose(node).frame * model->num_tags + i], m);
        glPushMatrix();
        glMultMatrixf(m);
        ref_md3_tree(node->children[i]);
        glPopMatrix();
    }
}

// ---- scenes ------------------------------------------------------------------------------------

class VertexArrays : public ::testing::Test {
protected:
    SavedCurrentDir cwd; // the cases change directory
    TempDir real_player_dir;
    // Owns the bytes display.palette points at. It starts empty because TearDown runs even if
    // SetUp stops before the file is read.
    FileData palette = {};

    void SetUp() override {
        ASSERT_TRUE(headless_gl_init(W, H));
        test_gl_view(W, H);
        // model_pixels compares with this very grey, so the two must change together.
        viewer.background_color = {85, 85, 85};
        viewer.wire_color = {256, 200, 120};
        viewer.cull_on = true;
        ASSERT_EQ(file_read_all((samples + "/palette.lmp").c_str(), &palette), FILE_READ_OK);
        display.palette = palette.data;
    }
    void TearDown() override {
        // The order matters: the model goes first, then the display lets go of the palette, and
        // only then are its bytes freed.
        free_model_on_display();
        display.palette = nullptr;
        file_data_free(&palette);
    }

    // The picture of `draw` with the camera turned so that most of the model shows; the GL state
    // is the one the last frame selected.
    static std::vector<uint8_t> picture(const std::function<void()>& draw) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        glTranslatef(0, 0, -100);
        glRotatef(20, 1, 0, 0);
        glRotatef(35, 0, 1, 0);
        // Every kind but MD2 is turned so that its z axis points up: (0, 0, 1) becomes (0, 1, 0).
        if (display.model_kind != MODEL_MD2) glRotatef(-90, 1, 0, 0);
        if (display.model_kind != MODEL_NONE) texture_bind(&display.main_texture);
        draw();
        glPopMatrix();
        return test_gl_read(W, H).rgba;
    }

    // Counts pixels whose red, green or blue differ and ignores alpha. Both pictures must have the
    // same size, since b is indexed up to the length of a.
    static int differing_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4) n += std::memcmp(&a[i], &b[i], 3) != 0;
        return n;
    }
    // Counts pixels that are not exactly the background. The cases require a minimum of these,
    // because two blank pictures would also be equal.
    static int model_pixels(const std::vector<uint8_t>& a) {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4) n += !(a[i] == 85 && a[i + 1] == 85 && a[i + 2] == 85);
        return n;
    }

    // The new drawing of the model on display, as the frame calls it.
    static void draw_new() {
        // The normals are a second call after the mesh, in wireframe only, which matches the order
        // in ref_md2 and ref_mdl. MD3 models have no such pass.
        switch (display.model_kind) {
        case MODEL_MD2: md2_render(test_style()); if (viewer.wireframe_on) md2_render_normals(); break;
        case MODEL_MDL: mdl_render(test_style()); if (viewer.wireframe_on) mdl_render_normals(); break;
        case MODEL_MD3: md3_draw_tree(display.md3_root, test_style()); break;
        default: break;
        }
    }

    // Every MD3 model loaded shows frame `frame` (or its last) blended towards `next`: a player's
    // torso too.
    static void md3_frames(int32_t frame, int32_t next, float fraction) {
        display.pose = display.torso_pose = FramePose{frame, next, fraction};
    }

    static void set_frame(int32_t frame, int32_t next, float fraction) {
        display.pose.frame = frame;
        display.pose.next_frame = next;
        display.pose.fraction = fraction;
        // An MD3 player keeps a second pose for its torso, which has to move along with the main
        // one.
        if (display.model_kind == MODEL_MD3) md3_frames(frame, next, fraction);
    }

    // Compares new and old drawing at `frames`, solid and in wireframe; `reference` draws the old way.
    void compare(const std::vector<int32_t>& frames, const std::function<void()>& reference) {
        for (bool wire : {false, true}) {
            viewer.wireframe_on = wire;
            render_frame(); // selects the GL state for the mode
            for (int32_t f : frames) {
                SCOPED_TRACE("frame " + std::to_string(f) + (wire ? " wireframe" : " solid"));
                // Next frame equal to frame and fraction 0 make a still pose, the only kind the
                // reference functions can draw.
                set_frame(f, f, 0.0f);
                const std::vector<uint8_t> now = picture(draw_new), before = picture(reference);
                EXPECT_GT(model_pixels(now), 500);
                EXPECT_EQ(differing_pixels(now, before), 0);
            }
        }
        viewer.wireframe_on = false;
    }

    std::string real_player_folder() {
        const std::string dir = real_player_dir.path.string();
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
        // void. On failure the path is still returned and the case is marked as failed.
        EXPECT_TRUE(!dir.empty() && real_player::write_folder(dir));
        return dir;
    }
};

// Parses a separate copy for the reference, so the two drawings don't read the same model in
// memory. The caller must release it with md2_release; the file's bytes are already freed here.
Md2Model parsed_md2(const std::string& path) {
    FileData f;
    Md2Model m;
    Md2ParseResult r;
    EXPECT_EQ(file_read_all(path.c_str(), &f), FILE_READ_OK);
    EXPECT_TRUE(md2_parse(f.data, f.size, &m, &r)) << r.reason;
    file_data_free(&f);
    return m;
}

// The MDL counterpart of parsed_md2; the caller releases the result with mdl_release.
MdlModel parsed_mdl(const std::string& path) {
    FileData f;
    MdlModel m;
    MdlParseResult r;
    EXPECT_EQ(file_read_all(path.c_str(), &f), FILE_READ_OK);
    EXPECT_TRUE(mdl_parse(f.data, f.size, &m, &r)) << r.reason;
    file_data_free(&f);
    return m;
}

} // namespace

TEST_F(VertexArrays, SampleMd2AndMdlDrawTheSamePixelsAsOneCallPerVertex) {
    std::filesystem::current_path(samples + "/models/q2");
    open_model_file((samples + "/models/q2/sample.md2").c_str());
    ASSERT_EQ(display.model_kind, MODEL_MD2);
    Md2Model md2 = parsed_md2(samples + "/models/q2/sample.md2");
    // First, middle and last frame. The lambda reads wireframe_on when it is called, not when it
    // is made, so the normals are drawn just in the wireframe pass of compare.
    compare({0, md2.header.num_frames / 2, md2.header.num_frames - 1}, [&] { ref_md2(md2, viewer.wireframe_on); });
    md2_release(&md2);

    std::filesystem::current_path(samples + "/models/q1");
    open_model_file((samples + "/models/q1/sample.mdl").c_str());
    ASSERT_EQ(display.model_kind, MODEL_MDL);
    MdlModel mdl = parsed_mdl(samples + "/models/q1/sample.mdl");
    compare({0, mdl.frame_count / 2, mdl.frame_count - 1}, [&] { ref_mdl(mdl, viewer.wireframe_on); });
    mdl_release(&mdl);
}

TEST_F(VertexArrays, Md3ModelsAndPlayersDrawTheSamePixelsAsOneCallPerVertex) {
    std::filesystem::current_path(samples);
    open_model_file((samples + "/lantern.md3").c_str());
    ASSERT_EQ(display.model_kind, MODEL_MD3);
    // Here the reference walks the displayed tree itself, so the comparison covers how it is drawn
    // and not how it was parsed.
    compare({0, 11, display.frame_count - 1}, [] { ref_md3_tree(display.md3_root); });

    const std::string sample = samples + "/players/sample";
    player_open_folder(sample.c_str(), sample.c_str());
    ASSERT_NE(display.md3_root, nullptr);
    compare({0, display.frame_count - 1}, [] { ref_md3_tree(display.md3_root); });

    const std::string real = real_player_folder();
    player_open_folder(real.c_str(), real.c_str());
    ASSERT_NE(display.md3_root, nullptr);
    // Without a torso and a head the comparison would still pass but would no longer cover tags
    // nested in tags.
    ASSERT_NE(display.md3_root->children[0], nullptr);
    ASSERT_NE(display.md3_root->children[0]->children[0], nullptr); // the head at the torso's tag
    compare({0, 57, real_player::FRAMES - 1}, [] { ref_md3_tree(display.md3_root); });
    free_model_on_display();
}

TEST_F(VertexArrays, OverlayDrawsTheSamePixelsAsOneQuadPerGlyph) {
    std::filesystem::current_path(samples);
    overlay_init();
    render_frame();
    float second_red = 1.0f; // lines of one colour, then of two
    // Colour and size are changed between the calls because each TextLine carries its own. With
    // second_red at 0.25 the first line has red 1.0 and the other two 0.25; with 1.0 all three
    // share one colour.
    auto queue = [&] {
        overlay_printf(-0.425f, 0.48f, "FPS %d ...", 60);
        viewer.overlay.text_color[0] = second_red;
        viewer.overlay.text_size = 0.031f;
        overlay_printf(-0.3f, 0.1f, "curframe %d ... ~{|}@#", 17);
        overlay_printf(-0.41f, -0.33f, "%s", "0123456789 abcdefghijklmnopqrstuvwxyz");
    };
    auto reference = [] {
        Overlay* o = &viewer.overlay;
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); // filled and textured in wire-frame mode too
        glEnable(GL_TEXTURE_2D);
        for (uint32_t i = 0; i < o->text_count; i++) {
            const TextLine* line = &o->text_queue[i];
            glColor4f(line->color[0], line->color[1], line->color[2], 1.0f);
            float pen = line->x;
            for (const char* p = line->text; *p; p++) {
                // The cast keeps a character above 127 from reaching overlay_glyph as a negative
                // number.
                overlay_glyph(pen, line->y, line->glyph_width, static_cast<unsigned char>(*p));
                pen += line->glyph_width;
            }
        }
        // Empties the queue as part of the drawing; otherwise these lines would be drawn again in
        // the next picture.
        o->text_count = 0;
    };
    // queue() leaves size and colour changed, so both are set back before each run to give every
    // picture the same text. The identity matrix cancels the camera that picture() has just set,
    // and picture() restores the old matrix afterwards.
    auto queued_picture = [&](const std::function<void()>& draw) {
        viewer.overlay.text_size = 0.0234375f;
        viewer.overlay.text_color[0] = 1.0f;
        queue();
        return picture([&] { glLoadIdentity(); draw(); });
    };
    // Two settings in four runs: 0 is solid and 1 wireframe, both in one colour; 2 is solid and 3
    // wireframe, both in two colours.
    for (int run = 0; run < 4; run++) {
        const bool wire = run % 2 == 1;
        second_red = run < 2 ? 1.0f : 0.25f;
        viewer.wireframe_on = wire;
        viewer.text_on = false;
        render_frame();
        // The first draw after the frame's state changes can set line-mode pixels differently,
        // whichever way it draws: one draw first, left out of the comparison.
        queued_picture(reference);
        const std::vector<uint8_t> before = queued_picture(reference);
        const std::vector<uint8_t> now = queued_picture(overlay_draw);
        EXPECT_GT(model_pixels(now), 1000);
        EXPECT_EQ(differing_pixels(now, before), 0) << (wire ? "wireframe" : "solid") << ", red " << second_red;
    }
}

// ---- between two frames ------------------------------------------------------------------------

namespace {

struct Point {
    float x, y;
};

// Window positions of every polygon corner drawn, through feedback, with no face culled.
std::vector<Point> corners(const std::function<void()>& draw) {
    // Room for 4,194,304 floats. If that were too little, glRenderMode would return a negative
    // count, the loop below would not run and the list would come back empty.
    std::vector<GLfloat> buf(1 << 22);
    // GL requires the buffer to be set before feedback mode is entered.
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_2D, buf.data());
    glRenderMode(GL_FEEDBACK);
    // A culled face leaves nothing in the buffer. Faces can turn away between two frames, and then
    // corner i of one list would no longer be corner i of another.
    glDisable(GL_CULL_FACE);
    glPushMatrix();
    glTranslatef(0, 0, -100);
    glRotatef(35, 0, 1, 0);
    draw();
    glPopMatrix();
    // Leaving feedback mode returns how many floats were written, not how many primitives.
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<Point> out;
    // Every record starts with a token. A polygon adds a corner count and x, y for each corner, so
    // a triangle takes 2 + 3 * 2 = 8 floats; a line has no count and takes 1 + 2 * 2 = 5.
    for (GLint i = 0; i < n;) {
        const GLint token = static_cast<GLint>(buf[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const GLint count = static_cast<GLint>(buf[i++]);
            for (GLint k = 0; k < count; k++, i += 2) out.push_back({buf[i], buf[i + 1]});
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            for (int k = 0; k < 2; k++, i += 2) out.push_back({buf[i], buf[i + 1]});
        } else {
            // A pass-through record carries one value; the remaining kinds hold a single vertex,
            // two floats in GL_2D. Both are stepped over without adding a corner.
            i += token == GL_PASS_THROUGH_TOKEN ? 1 : 2;
        }
    }
    return out;
}

} // namespace

TEST_F(VertexArrays, BetweenTwoFramesTheEndsAreTheFramesAndHalfwayTheMidpoints) {
    // An orthographic view keeps midpoints at midpoints on the screen.
    glMatrixMode(GL_PROJECTION);
    // Saved here and popped at the end of the case. In a perspective view each corner is divided
    // by its own depth, so a midpoint in space would not land at the midpoint on the screen.
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-60, 60, -60, 60, 1, 400);
    glMatrixMode(GL_MODELVIEW);
    const std::string real = real_player_folder();
    struct Case {
        const char* name;
        std::function<void()> open;
        int32_t a, b;
        size_t exact; // corners that must lie at the midpoints: all, or the legs' alone
    };
    const Case cases[] = {
        {"md2", [] { std::filesystem::current_path(samples + "/models/q2");
                     open_model_file((samples + "/models/q2/sample.md2").c_str()); }, 0, 5, SIZE_MAX},
        {"mdl", [] { std::filesystem::current_path(samples + "/models/q1");
                     open_model_file((samples + "/models/q1/sample.mdl").c_str()); }, 1, 4, SIZE_MAX},
        // The torso and head hang at tags that turn between frames, so only the legs' corners are
        // midpoints; the others are checked through the pictures at both ends.
        {"player", [&] { player_open_folder(real.c_str(), real.c_str()); }, 10, 42, 3 * 1300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_NE(display.model_kind, MODEL_NONE);
        ASSERT_GT(display.frame_count, c.b);
        viewer.wireframe_on = display.model_kind != MODEL_MD3; // the normal lines blend too
        render_frame();
        set_frame(c.a, c.a, 0.0f);
        // The lists are compared by index, which works because the same model gives the same
        // corners in the same order at any pose.
        const std::vector<Point> a = corners(draw_new);
        const std::vector<uint8_t> picture_a = picture(draw_new);
        set_frame(c.b, c.b, 0.0f);
        const std::vector<Point> b = corners(draw_new);
        const std::vector<uint8_t> picture_b = picture(draw_new);
        EXPECT_GT(differing_pixels(picture_a, picture_b), 100); // the frames do differ

        // The pose names both frames but sits fully on one end, so the blended path itself has to
        // give the picture of a still frame, pixel for pixel.
        set_frame(c.a, c.b, 0.0f);
        EXPECT_EQ(differing_pixels(picture(draw_new), picture_a), 0);
        set_frame(c.a, c.b, 1.0f);
        EXPECT_EQ(differing_pixels(picture(draw_new), picture_b), 0);

        set_frame(c.a, c.b, 0.5f);
        const std::vector<Point> half = corners(draw_new);
        // Checked before the loop, which indexes all three lists by the length of one.
        ASSERT_EQ(half.size(), a.size());
        ASSERT_EQ(b.size(), a.size());
        int off = 0, moved = 0;
        // For the player this stops after 3 * 1300 = 3900 corners, which are the legs' because the
        // tree draws its root first. For the other models exact is SIZE_MAX and all corners are
        // checked.
        for (size_t i = 0; i < half.size() && i < c.exact; i++) {
            const float mx = 0.5f * (a[i].x + b[i].x), my = 0.5f * (a[i].y + b[i].y);
            // A corner at x = 100 in one frame and 110 in the other must lie within 0.001 of 105.
            // Moved corners are counted too, since a model that stood still would pass the
            // midpoint check trivially.
            off += std::fabs(half[i].x - mx) > 1e-3f || std::fabs(half[i].y - my) > 1e-3f;
            moved += std::fabs(a[i].x - b[i].x) > 0.01f || std::fabs(a[i].y - b[i].y) > 0.01f;
        }
        EXPECT_EQ(off, 0);
        EXPECT_GT(moved, 0);
        // Past the legs, the torso and head sit between their two places as well.
        int between = 0;
        // A corner counts when its x differs from both ends by more than 0.001. With exact at
        // SIZE_MAX the loop starts at the end and does nothing.
        for (size_t i = std::min(c.exact, half.size()); i < half.size(); i++)
            between += std::fabs(half[i].x - a[i].x) > 1e-3f && std::fabs(half[i].x - b[i].x) > 1e-3f;
        if (c.exact < half.size()) {
            EXPECT_GT(between, 100);
        }
        free_model_on_display();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(VertexArrays, TagsPlaceTheirChildWithUnitAxesStillSteppedAndBlending) {
    // The torso's vertex 0 placed by hand: the legs' tag taken between the two frames, each axis
    // scaled to length 1, whether the pose is still, at its next frame or between two frames, and
    // whatever length the file gives the axes (30 in some real players).
    struct Case {
        float axis_length;
        int32_t frame, next;
        float fraction;
    };
    const Case cases[] = {
        {1.0f, 0, 40, 0.5f},  {30.0f, 0, 40, 0.5f}, {30.0f, 40, 40, 0.0f},
        {30.0f, 0, 40, 1.0f}, {30.0f, 7, 7, 0.0f},  {0.05f, 40, 40, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("axes " + std::to_string(c.axis_length) + ", frames " + std::to_string(c.frame) + " to " +
                     std::to_string(c.next) + " at " + std::to_string(c.fraction));
        const std::string dir = real_player_dir.path.string();
        // Each pass writes the player into the same folder again with this case's axis length; the
        // model of the previous pass was freed at the end of the loop.
        ASSERT_TRUE(!dir.empty() && real_player::write_folder(dir, c.axis_length));
        player_open_folder(dir.c_str(), dir.c_str());
        ASSERT_NE(display.md3_root, nullptr);
        Md3Node* legs = display.md3_root;
        Md3Node* torso = legs->children[0];
        ASSERT_NE(torso, nullptr);
        md3_frames(c.frame, c.next, c.fraction);
        const float f = c.fraction, back = 1.0f - f;
        // The torso is children[0], so it hangs at tag 0, the first entry of each frame's run of
        // num_tags.
        const Md3Tag& t0 = legs->file->tags[c.frame * legs->file->num_tags];
        const Md3Tag& t1 = legs->file->tags[c.next * legs->file->num_tags];
        float origin[3], axis[3][3];
        for (int k = 0; k < 3; k++) {
            origin[k] = back * t0.origin[k] + f * t1.origin[k];
            for (int j = 0; j < 3; j++) axis[j][k] = back * t0.axis[j][k] + f * t1.axis[j][k];
        }
        for (auto& a : axis) {
            const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            // Blending two turned axes shortens them: halfway between axes 36 degrees apart the
            // length is cos 18, about 0.951 of the original. The 5 percent allowance, 28.5 to 31.5
            // for axes of 30, therefore requires the tag to turn only moderately.
            EXPECT_NEAR(l, c.axis_length, c.axis_length * 0.05f);
            for (float& v : a) v /= l;
        }
        const Md3Surface& s = torso->file->surfaces[0];
        const Md3Vertex& v0 = s.vertices[c.frame * s.header.num_verts];
        const Md3Vertex& v1 = s.vertices[c.next * s.header.num_verts];
        // Weighted like the tag, since md3_frames gives both poses the same frames and fraction,
        // then brought from 1/64 steps to units.
        const float p[3] = {(back * v0.x + f * v1.x) / 64, (back * v0.y + f * v1.y) / 64, (back * v0.z + f * v1.z) / 64};
        float placed[3];
        // The vertex is measured along the three axes from the tag's origin. With unturned axes
        // and origin (0, 0, 24), the point (1, 2, 3) lands at (1, 2, 27).
        for (int k = 0; k < 3; k++) placed[k] = origin[k] + p[0] * axis[0][k] + p[1] * axis[1][k] + p[2] * axis[2][k];
        // Feedback with an identity view: window coordinates are the model's, shifted by half the window.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // The view is W by H units on W by H pixels, so one unit is one pixel and the model's
        // origin falls at (192, 220.5).
        glOrtho(-W / 2.0, W / 2.0, -H / 2.0, H / 2.0, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        std::vector<GLfloat> buf(1 << 22);
        glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D, buf.data());
        glRenderMode(GL_FEEDBACK);
        glDisable(GL_CULL_FACE);
        glPushMatrix();
        glLoadIdentity();
        md3_draw_tree(legs, test_style());
        glPopMatrix();
        const GLint n = glRenderMode(GL_RENDER);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // The torso's first triangle starts with vertex 0; it follows the legs' triangles.
        const int legs_tris = legs->file->surfaces[0].header.num_tris;
        GLint i = 0;
        // In GL_3D each corner has three floats, so a record is a token, a count and 3 * count
        // values: 11 for a triangle. This relies on surface 0 being all that the legs draw and on
        // each triangle arriving as one polygon.
        for (int tri = 0; tri < legs_tris && i < n; tri++) i += 2 + 3 * static_cast<GLint>(buf[i + 1]);
        // The corner's x, y and z are at i + 2 to i + 4, so all three must lie inside what was
        // written.
        ASSERT_LT(i + 4, n);
        ASSERT_EQ(static_cast<GLint>(buf[i]), GL_POLYGON_TOKEN);
        ASSERT_EQ(s.triangles[0].index[0], 0);
        EXPECT_NEAR(buf[i + 2] - W / 2.0, placed[0], 2e-3);
        EXPECT_NEAR(buf[i + 3] - H / 2.0, placed[1], 2e-3);
        // Depth runs from 0 at the near plane to 1 at the far one and falls as z grows: z = 0
        // gives 0.5 and z = 100 gives 0.45.
        EXPECT_NEAR(buf[i + 4], 0.5 - placed[2] / 2000.0, 1e-5); // depth over the view's 2000 units
        free_model_on_display();
    }
}

// The frame benchmark's yardstick draws the frame's very picture: the real-sized player with its
// animation.cfg, standing, from arrays built once, against render_frame itself.
TEST_F(VertexArrays, TheFrameBenchmarksPrebuiltArraysDrawTheFramesPicture) {
    const std::string real = real_player_folder();
    ASSERT_TRUE(real_player::write_animation_cfg(real));
    // Cleared first so that the check below sees only errors logged while this player is opened.
    log_error_reset();
    player_open_folder(real.c_str(), real.c_str());
    ASSERT_NE(display.md3_root, nullptr);
    EXPECT_STREQ(log_last_error(), "") << "the frame would show an error line";
    EXPECT_TRUE(anim_player_active());
    render_frame();
    // Read back before the prebuilt arrays are drawn, since both drawings go to the same window.
    const std::vector<uint8_t> frame = test_gl_read(W, H).rgba;
    md3_prebuilt_draw(md3_prebuilt_tree(display.md3_root));
    const std::vector<uint8_t> prebuilt = test_gl_read(W, H).rgba;
    EXPECT_GT(model_pixels(frame), 2000);
    EXPECT_EQ(differing_pixels(frame, prebuilt), 0);
}
