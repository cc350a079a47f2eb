package jt.array;

/** Multi-dimensional arrays: multianewarray with all or some dimensions, ragged rows, nested initialisers. */
public class MultiDim {
    static int rows = 3;
    static int cols = 4;

    public static void main(String[] args) {
        int[][] grid = new int[rows][cols];
        System.out.println(grid.length + " " + grid[0].length + " " + grid[2].length); // expect: 3 4 4
        for (int r = 0; r < rows; r++) {
            for (int c = 0; c < cols; c++) {
                grid[r][c] = r * 10 + c;
            }
        }
        System.out.println(grid[2][3] + " " + grid[1][0]); // expect: 23 10
        System.out.println(grid[0] != grid[1]); // expect: true
        grid[1] = new int[1];
        System.out.println(grid[1].length + " " + grid[1][0]); // expect: 1 0

        int[][][] cube = new int[2][3][];
        System.out.println(cube[1].length + " " + (cube[1][2] == null)); // expect: 3 true
        cube[1][2] = new int[] { 7, 8 };
        System.out.println(cube[1][2][1]); // expect: 8
        long[][][] deep = new long[2][2][2];
        deep[1][1][1] = -1;
        System.out.println(deep[1][1][1] + deep[0][0][0]); // expect: -1
        String[][] names = new String[2][2];
        System.out.println(names[1][1]); // expect: null
        String[][] partial = new String[2][];
        System.out.println(partial[0]); // expect: null

        int[][] ragged = { { 1 }, { 2, 3 }, {} };
        int total = 0;
        for (int r = 0; r < ragged.length; r++) {
            for (int c = 0; c < ragged[r].length; c++) {
                total += ragged[r][c];
            }
        }
        System.out.println(ragged[2].length + " " + total); // expect: 0 6
        System.out.println(grid.getClass().getName() + " " + cube.getClass().getName() + " "
                + names.getClass().getName() + " " + deep[0].getClass().getName()); // expect: [[I [[[I [[Ljava.lang.String; [[J
        char[][] chars = new char[2][3];
        chars[1][2] = 'q';
        System.out.println(new String(chars[1], 2, 1)); // expect: q
        boolean[][] flags = new boolean[1][1];
        System.out.println(flags[0][0]); // expect: false
        Object[] asObjects = grid;
        System.out.println(asObjects[0] instanceof int[]); // expect: true
    }
}
