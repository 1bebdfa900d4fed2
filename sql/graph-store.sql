-- What a stored graph needs beyond the tables of schema.sql: its nodes and edges with their
-- names, ends, types and data, its types with their settings, and per layout the positions,
-- fixed state and colours, and the layout's meta nodes and meta edges. Only new tables and
-- new columns: the statements on the original tables keep working unchanged.
--
-- Load it after schema.sql on a new database (the README's set-up does); the viewer also
-- applies it itself when it finds a database without it. Running it twice changes nothing.

CREATE TABLE IF NOT EXISTS graph3d_schema (
    version    integer PRIMARY KEY,
    applied_at timestamptz NOT NULL DEFAULT now()
);

-- Set once the graph's elements were stored whole (graphs made at load time have none).
ALTER TABLE graphs ADD COLUMN IF NOT EXISTS stored_at timestamptz;
ALTER TABLE layouts ADD COLUMN IF NOT EXISTS stored_at timestamptz;

ALTER TABLE types ADD COLUMN IF NOT EXISTS type_name text;
-- The type's settings as a JSON object of strings ("color.R", "scale", "textureFile", ...).
ALTER TABLE types ADD COLUMN IF NOT EXISTS settings text;

ALTER TABLE nodes ADD COLUMN IF NOT EXISTS node_name text;
ALTER TABLE nodes ADD COLUMN IF NOT EXISTS type_id bigint;
-- The id the node had in the GraphML file it came from.
ALTER TABLE nodes ADD COLUMN IF NOT EXISTS graphml_id text;

ALTER TABLE edges ADD COLUMN IF NOT EXISTS edge_name text;
ALTER TABLE edges ADD COLUMN IF NOT EXISTS type_id bigint;
ALTER TABLE edges ADD COLUMN IF NOT EXISTS src_node_id bigint;
ALTER TABLE edges ADD COLUMN IF NOT EXISTS dst_node_id bigint;
ALTER TABLE edges ADD COLUMN IF NOT EXISTS oriented boolean;
ALTER TABLE edges ADD COLUMN IF NOT EXISTS graphml_id text;

-- The attribute declarations of the file the graph came from, in document order.
CREATE TABLE IF NOT EXISTS attribute_keys (
    graph_id      bigint NOT NULL REFERENCES graphs (graph_id) ON DELETE CASCADE,
    key_index     integer NOT NULL,
    key_id        text NOT NULL,
    for_what      text NOT NULL,
    attr_name     text NOT NULL,
    attr_type     text NOT NULL,
    default_value text,
    declared      boolean NOT NULL DEFAULT true,
    PRIMARY KEY (graph_id, key_index)
);

-- The data of nodes and edges (their ids share one sequence): per row, arrays of element ids,
-- key indexes and values, in document order per element (chunk numbers the rows of a graph).
CREATE TABLE IF NOT EXISTS element_data (
    graph_id    bigint NOT NULL REFERENCES graphs (graph_id) ON DELETE CASCADE,
    chunk       integer NOT NULL,
    element_ids bigint[] NOT NULL,
    key_indexes integer[] NOT NULL,
    data_values text[] NOT NULL,
    PRIMARY KEY (graph_id, chunk)
);

-- Per layout and node: where it is drawn (in layout units), whether it is fixed, its colour;
-- as arrays of many nodes a row (chunk numbers the rows of a layout), so a layout of a big
-- graph is a few rows to check and write, not one per node.
CREATE TABLE IF NOT EXISTS layout_node_states (
    layout_id bigint NOT NULL REFERENCES layouts (layout_id) ON DELETE CASCADE,
    chunk     integer NOT NULL,
    node_ids  bigint[] NOT NULL,
    x real[] NOT NULL, y real[] NOT NULL, z real[] NOT NULL,
    fixed boolean[] NOT NULL,
    r real[] NOT NULL, g real[] NOT NULL, b real[] NOT NULL, a real[] NOT NULL,
    PRIMARY KEY (layout_id, chunk)
);

-- Edges of a layout whose colour is not their type's, as arrays like the node states.
CREATE TABLE IF NOT EXISTS layout_edge_colors (
    layout_id bigint NOT NULL REFERENCES layouts (layout_id) ON DELETE CASCADE,
    chunk     integer NOT NULL,
    edge_ids  bigint[] NOT NULL,
    r real[] NOT NULL, g real[] NOT NULL, b real[] NOT NULL, a real[] NOT NULL,
    PRIMARY KEY (layout_id, chunk)
);

-- The meta nodes of a layout; their ids come from the graph's sequence like every other.
CREATE TABLE IF NOT EXISTS layout_meta_nodes (
    layout_id bigint NOT NULL REFERENCES layouts (layout_id) ON DELETE CASCADE,
    node_id   bigint NOT NULL,
    node_name text NOT NULL,
    x real NOT NULL, y real NOT NULL, z real NOT NULL,
    fixed boolean NOT NULL,
    r real NOT NULL, g real NOT NULL, b real NOT NULL, a real NOT NULL,
    PRIMARY KEY (layout_id, node_id)
);

-- The meta edges of a layout, between nodes of the graph or meta nodes of the layout.
CREATE TABLE IF NOT EXISTS layout_meta_edges (
    layout_id   bigint NOT NULL REFERENCES layouts (layout_id) ON DELETE CASCADE,
    edge_id     bigint NOT NULL,
    edge_name   text NOT NULL,
    src_node_id bigint NOT NULL,
    dst_node_id bigint NOT NULL,
    oriented    boolean NOT NULL,
    r real NOT NULL, g real NOT NULL, b real NOT NULL, a real NOT NULL,
    PRIMARY KEY (layout_id, edge_id)
);

INSERT INTO graph3d_schema (version) VALUES (2) ON CONFLICT (version) DO NOTHING;
