pragma Singleton
import QtQuick

// The one table from the symbol names the catalog and the views use to glyphs of the Material
// icon font. A name without an entry draws the "help" glyph, so a missing mapping is visible.
QtObject {
    readonly property var codepoints: ({
        // smart actions
        "curlybraces": 0xead3,                      // data_object
        "tablecells": 0xe265,                       // table_chart
        "text.alignleft": 0xe236,                   // format_align_left
        "character.bubble": 0xe8e2,                 // translate
        "exclamationmark.octagon": 0xe160,          // report
        "qrcode.viewfinder": 0xf206,                // qr_code_scanner
        "eye.slash": 0xe8f5,                        // visibility_off
        "person.crop.circle.badge.plus": 0xe7fe,    // person_add
        "calendar.badge.plus": 0xe742,              // edit_calendar
        "square.and.pencil": 0xe745,                // edit_note
        "placeholdertext.fill": 0xe261,             // short_text
        // quick actions
        "text.viewfinder": 0xe5fa,                  // document_scanner
        "photo.on.rectangle": 0xe413,               // photo_library
        "square.and.arrow.down": 0xf090,            // download
        "sparkles": 0xe65f,                         // auto_awesome
        "sparkles.2": 0xe65f,                       // auto_awesome
        // panel chrome
        "chevron.left": 0xe5cb,                     // chevron_left
        "chevron.up.chevron.down": 0xe5d7,          // unfold_more
        "arrow.up.left.and.arrow.down.right": 0xf1ce, // open_in_full
        "arrow.clockwise": 0xe5d5,                  // refresh
        "arrow.down.circle": 0xe2c4,                // file_download
        "doc.on.doc": 0xe14d,                       // content_copy
        "checkmark": 0xe5ca,                        // check
        "checklist": 0xe6b1,                        // checklist
        "return": 0xe31b,                           // keyboard_return
        "quote.bubble": 0xe244,                     // format_quote
        "exclamationmark.triangle.fill": 0xe002,    // warning
        "arrow.up.right.square": 0xe89e,            // open_in_new
        "link": 0xe157,                             // link
        "xmark": 0xe5cd,                            // close
        "calendar": 0xe878,                         // event
        "plus": 0xe145,                             // add
        "minus": 0xe15b,                            // remove
        // settings and onboarding
        "gearshape": 0xe8b8,                        // settings
        "gearshape.fill": 0xe8b8,                   // settings
        "checkmark.shield": 0xe8e8,                 // verified_user
        "checkmark.shield.fill": 0xe8e8,            // verified_user
        "info.circle": 0xe88e,                      // info
        "person.crop.circle": 0xe853,               // account_circle
        "arrow.up.right": 0xe0b2,                   // call_made
        "arrow.right": 0xe5c8,                      // arrow_forward
        "ellipsis": 0xe5d3,                         // more_horiz
        "command.square.fill": 0xe312,              // keyboard
        "rectangle.dashed.badge.record": 0xe3c2,    // crop_free
        "camera.viewfinder": 0xe3b4,                // center_focus_strong
        "menubar.arrow.up.rectangle": 0xe069        // web_asset
    })

    function glyph(name) {
        const codepoint = codepoints[name]
        return String.fromCharCode(codepoint !== undefined ? codepoint : 0xe887)
    }
}
